// The private CUPS schedulers of the test fixtures (tests/spool/CMakeLists.txt).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace wfdtest {

// KEY=VALUE lines of a fixture's state file; empty when it cannot be read.
std::map<std::string, std::string> ReadEnvFile(const std::string& path);

// The shared scheduler with its "LQ-300" queue and the virtual LQ-300
// (fixture wfd_printer), found through $WFD_PRINTER_ENV.
struct PrinterFixture {
    std::string server;  // the scheduler's socket, also set as CUPS_SERVER
    std::string jobDir;  // where the virtual LQ-300 stores job-0001.prn, ...
};

// Reads the fixture and points this process's CUPS clients at its scheduler
// (CUPS_SERVER). Fails the current test and returns false when it is missing.
bool LoadPrinterFixture(PrinterFixture& out);

// The names of the received job files in dir (job-*.prn), sorted.
std::vector<std::string> JobFiles(const std::string& dir);

}  // namespace wfdtest
