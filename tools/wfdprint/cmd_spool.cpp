// wfdprint spool FILE.prn: sends a finished printout to the LQ-300 queue.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Command.h"
#include "platform/Spooler.h"
#include "print/PrinterSpool.h"

namespace {

constexpr const char* kUsage =
    "Usage: wfdprint spool FILE.prn\n"
    "\n"
    "Sends FILE.prn unchanged, as one RAW job, to the printer whose queue name\n"
    "contains \"LQ-300\" in any letter case (of several, the one the scheduler\n"
    "lists last). The scheduler is the one in force: CUPS_SERVER, else the CUPS\n"
    "client configuration. Says which queue took the file and how many bytes.\n"
    "Exits with 1 when the file cannot be read, the scheduler cannot be reached,\n"
    "there is no such printer or the printer does not take the job; 2 on wrong\n"
    "arguments.\n";

int Fail(const std::string& why) {
    std::fprintf(stderr, "wfdprint spool: %s\n", why.c_str());
    return 1;
}

int RunSpool(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* file = argv[1];

    // Say what is wrong with the file before asking for a printer.
    struct stat st {};
    int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(std::string("cannot read ") + file + ": " + std::strerror(errno));
    int statRc = ::fstat(fd, &st);
    ::close(fd);
    if (statRc != 0 || !S_ISREG(st.st_mode))
        return Fail(std::string("cannot read ") + file + ": not a regular file");

    std::string printer = "LQ-300";
    if (!FindPrinter(printer)) return Fail(CSpooler::LastError());
    std::string queue, dataType;
    if (!ReadPrinterInfo(printer.c_str(), queue, dataType)) return Fail(CSpooler::LastError());
    if (!SpoolFile(file, printer.c_str())) return Fail(CSpooler::LastError());
    if (st.st_size == 0) {
        // The scheduler takes no empty document: the job was opened and
        // cancelled, and the printer received nothing.
        std::printf("%s is empty: nothing sent to printer queue %s\n", file, queue.c_str());
        return 0;
    }
    std::printf("sent %lld bytes of %s to printer queue %s\n", static_cast<long long>(st.st_size), file,
                queue.c_str());
    return 0;
}

}  // namespace

WFD_COMMAND(spool, "spool", "FILE.prn", "send a finished printout to the LQ-300 queue as one RAW job",
            RunSpool);
