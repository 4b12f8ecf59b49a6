// The printer list and the RAW spooler on CUPS.
//
// The printer list is the scheduler's list of queues (the CUPS-Get-Printers
// request that CUPS destinations are made from, without a user's lpoptions
// instances), in the scheduler's order: by name, without regard to case. For
// every queue:
//   key, "Name"  <- printer-name, the queue's name as CUPS knows it (case kept)
//   "DataType"   <- document-format-default, the queue's default document
//                   format (every CUPS queue has one; only its presence counts)
//   raw          <- printer-make-and-model is "Local Raw Printer" (or absent):
//                   a queue without a driver
//
// A document is one job: StartDoc is cupsCreateJob + cupsStartDocument with
// CUPS_FORMAT_RAW as the last document (StartDocAs with the MIME type given,
// which the queue's filters convert), Write is cupsWriteRequestData,
// StartPage and EndPage have no CUPS call, EndDoc is cupsFinishDocument
// followed by a watch of the job until the printer has taken it. The
// scheduler takes no empty document: a job without data is cancelled at
// EndDoc and counts as done, as nothing had to reach the printer. A job whose
// data is incomplete (a refused write) is cancelled, never finished.
//
// The CUPS library is loaded by the first call that needs the scheduler
// (platform/CupsLib.h). Without it every call fails as one that cannot reach
// the scheduler, and LastError names the library and the loader's reason.
#pragma once

#include <chrono>
#include <string>

#include "platform/Spooler.h"

class CCupsSpooler : public CSpooler {
public:
    // How long EndDoc watches a finished job. A job that completes, fails or
    // gets stuck (held, stopped, printer stopped) within it decides the result;
    // a job still being delivered when it ends is left to the scheduler and
    // counts as accepted.
    static constexpr std::chrono::milliseconds kDefaultDeliveryLimit{30000};

    // server: the scheduler to use, "/path/of/socket" or "host[:port]"; empty
    // means the scheduler in force for the calling thread (CUPS_SERVER, then
    // the client configuration), asked at every connection.
    explicit CCupsSpooler(std::string server = {},
                          std::chrono::milliseconds deliveryLimit = kDefaultDeliveryLimit);

    bool ListPrinters(std::vector<SpoolerPrinter>& out) override;
    std::unique_ptr<CSpoolerPrinter> OpenPrinter(const std::string& name) override;

private:
    const std::string m_server;
    const std::chrono::milliseconds m_deliveryLimit;
};
