// wfdprint spool FILE.prn: sends a finished printout to the LQ-300 queue.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Command.h"
#include "Term.h"
#include "platform/Spooler.h"
#include "print/PrinterSpool.h"

namespace {

constexpr const char* kUsage =
    "Usage: wfdprint spool [--force] FILE.prn\n"
    "\n"
    "Sends FILE.prn unchanged, as one RAW job, to the printer whose queue name\n"
    "contains \"LQ-300\" in any letter case (of several, the one the scheduler\n"
    "lists last). The scheduler is the one in force: CUPS_SERVER, else the CUPS\n"
    "client configuration. Says which queue took the file and how many bytes.\n"
    "\n"
    "A file that does not begin as a printout for this printer does (with the\n"
    "printer reset, ESC @), and an empty one, is refused: a recording sent by\n"
    "mistake would print as pages of garbage.\n"
    "  --force   send it anyway\n"
    "\n"
    "Exit status: 0 sent, 1 failed (the file cannot be read or is refused, the\n"
    "scheduler cannot be reached, there is no such printer or it does not take\n"
    "the job), 2 wrong usage.\n";

int Fail(const std::string& why) {
    return cli::Fail("spool", why);
}

int RunSpool(int argc, char** argv) {
    bool force = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return cli::kDone;
        }
        if (!std::strcmp(argv[i], "--force")) {
            force = true;
        } else if (argv[i][0] == '-' || file) {
            std::fputs(kUsage, stderr);
            return cli::kUsage;
        } else {
            file = argv[i];
        }
    }
    if (!file) {
        std::fputs(kUsage, stderr);
        return cli::kUsage;
    }

    // Say what is wrong with the file before asking for a printer. Only a
    // regular file is opened: a FIFO or a device could stall or be consumed.
    struct stat st {};
    if (::stat(file, &st) != 0) return Fail(cli::PathReason(file, errno, "cannot read"));
    if (!S_ISREG(st.st_mode))
        return Fail(std::string(file) +
                    ": cannot read: " + (S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file"));
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(cli::PathReason(file, errno, "cannot read"));
    char start[2] = {};
    const ssize_t got = ::read(fd, start, sizeof start);
    const int readErr = errno;
    ::close(fd);
    if (got < 0) return Fail(cli::PathReason(file, readErr, "cannot read"));
    if (!force && got == 0)
        return Fail(std::string(file) + ": is empty: nothing to print (--force sends it)");
    if (!force && (got < 2 || start[0] != '\x1b' || start[1] != '@'))
        return Fail(std::string(file) +
                    ": does not begin as a printout for the LQ-300 (ESC @); a recording would print as "
                    "garbage (--force sends it)");

    std::string printer = kPrinterName;
    if (!FindPrinter(printer)) return Fail(CSpooler::LastError());
    std::string queue, dataType;
    if (!ReadPrinterInfo(printer.c_str(), queue, dataType)) return Fail(CSpooler::LastError());
    if (!SpoolFile(file, printer.c_str())) return Fail(CSpooler::LastError());
    if (st.st_size == 0) {
        // The scheduler takes no empty document: the job was opened and
        // cancelled, and the printer received nothing.
        std::printf("%s is empty: nothing sent to printer queue %s\n", cli::Escape(file).c_str(),
                    cli::Escape(queue).c_str());
        return cli::kDone;
    }
    std::printf("sent %lld bytes of %s to printer queue %s\n", static_cast<long long>(st.st_size),
                cli::Escape(file).c_str(), cli::Escape(queue).c_str());
    return cli::kDone;
}

}  // namespace

WFD_COMMAND(spool, "spool", "[--force] FILE.prn",
            "send a finished printout to the LQ-300 queue as one RAW job", RunSpool);
