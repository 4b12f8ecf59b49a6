// An in-memory printer list and spooler for tests: printer lists that CUPS
// cannot express (a printer without "DataType"), refused writes, failures at
// any spooler step, and a record of every call with the bytes accepted.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/Spooler.h"

namespace wfdtest {

class CMemSpooler : public CSpooler {
public:
    std::vector<SpoolerPrinter> printers;  // the list, in its order
    bool listFails = false;
    // The first call of this name fails: "OpenPrinter", "StartDoc",
    // "StartPage", "EndPage" or "EndDoc".
    std::string failAt;
    // Writes are refused once this many bytes were accepted.
    std::size_t acceptBytes = std::numeric_limits<std::size_t>::max();
    // Called after each accepted write with the bytes accepted so far.
    std::function<void(std::size_t)> onWrite;

    // One line per call, in order: "OpenPrinter NAME", "StartDoc DOCNAME",
    // "StartPage", "Write 1024", "Write 1024 refused", "EndPage", "EndDoc",
    // "Close"; a failing call ends in " failed".
    std::vector<std::string> calls;
    std::string data;  // the bytes accepted, in order

    bool ListPrinters(std::vector<SpoolerPrinter>& out) override;
    std::unique_ptr<CSpoolerPrinter> OpenPrinter(const std::string& name) override;

    // Records a call; false when it is the one to fail.
    bool Call(const std::string& what, const std::string& arg = {});
};

}  // namespace wfdtest
