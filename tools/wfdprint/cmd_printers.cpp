// wfdprint printers: the queues of the scheduler in force, whether each sends
// documents unchanged (raw) or through a driver, and the one the LQ-300 rule
// picks for `print`.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "Term.h"
#include "platform/Spooler.h"
#include "print/PrinterSpool.h"

namespace {

constexpr const char* kUsage =
    "Usage: wfdprint printers\n"
    "\n"
    "Lists the printer queues of the CUPS scheduler in force (CUPS_SERVER, else\n"
    "the CUPS client configuration), one a line: the queue's name, \"raw\" for a\n"
    "queue without a driver (it gets the ESC/P bytes) or \"driver\" (it gets a\n"
    "PDF), and \"<- LQ-300\" on the queue that 'wfdprint print' uses without\n"
    "--printer: the last one whose name contains LQ-300, in any case.\n"
    "\n"
    "%s";

std::string Upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

static int RunPrinters(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf(kUsage, cli::kExitHelp);
        return cli::kDone;
    }
    if (argc > 1) return cli::Usage("printers", std::string("unexpected argument ") + argv[1], "");
    std::vector<SpoolerPrinter> list;
    if (!GetDefaultSpooler()->ListPrinters(list)) return cli::Fail("printers", CSpooler::LastError());
    if (list.empty()) {
        std::printf("no printer queues\n");
        return cli::kDone;
    }
    std::string lq300 = kPrinterName;
    if (!FindPrinter(lq300)) lq300.clear();
    std::size_t width = 0;
    for (const auto& p : list) width = std::max(width, cli::Escape(p.key).size());
    for (const auto& p : list) {
        const std::string name = cli::Escape(p.key);
        std::printf("%-*s  %-6s%s\n", static_cast<int>(width), name.c_str(), p.raw ? "raw" : "driver",
                    !lq300.empty() && Upper(p.key) == lq300 ? "  <- LQ-300" : "");
    }
    return cli::kDone;
}

WFD_COMMAND(printers, "printers", "", "list the printer queues, raw or with a driver, and the LQ-300's",
            RunPrinters);
