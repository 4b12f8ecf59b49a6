/*
 * Locates the shared CUPS test fixture. The state file named by WFD_PRINTER_ENV is parsed into
 * KEY=VALUE pairs, and the scheduler socket and job directory are taken from it. CUPS_SERVER is
 * then set so this process's CUPS clients reach that scheduler, and JobFiles lists what the
 * virtual printer has received.
 */
#include "support/PrinterSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace wfdtest {

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
    std::map<std::string, std::string> env;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        // Lines without '=' or with an empty key are skipped; the value is everything after the
        // first '=', so "A=b=c" gives key A and value "b=c", and a later duplicate key overwrites
        // an earlier one.
        if (eq != std::string::npos && eq > 0) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

bool LoadPrinterFixture(PrinterFixture& out) {
    const char* path = std::getenv("WFD_PRINTER_ENV");
    if (!path) {
        ADD_FAILURE() << "WFD_PRINTER_ENV is not set: run this test through ctest (fixture wfd_printer)";
        return false;
    }
    auto env = ReadEnvFile(path);
    // operator[] yields an empty string for an absent key, which the emptiness check below then
    // reports.
    out.server = env["CUPS_SERVER"];
    out.jobDir = env["VPRINTER_OUT"];
    if (out.server.empty() || out.jobDir.empty()) {
        ADD_FAILURE() << "the printer fixture's state " << path << " is missing or incomplete";
        return false;
    }
    ::setenv("CUPS_SERVER", out.server.c_str(), 1);
    return true;
}

std::vector<std::string> JobFiles(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec a missing or unreadable directory gives an empty list instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string n = e.path().filename().string();
        // The name must start with "job-", end in ".prn" and have at least one character between;
        // size > 8 rejects "job-.prn" itself.
        if (n.rfind("job-", 0) == 0 && n.size() > 8 && n.compare(n.size() - 4, 4, ".prn") == 0)
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace wfdtest
