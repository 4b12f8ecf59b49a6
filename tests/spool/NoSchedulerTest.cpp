// With no scheduler answering, discovery and spooling fail cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/Spooler.h"
#include "print/PrinterSpool.h"
#include "spool/SpoolTestUtil.h"
#include "support/TestSupport.h"

namespace wfdtest {
namespace {

TEST(NoSchedulerTest, FindAndSpoolFailWithoutLeavingAConnection) {
    TempDir dir;
    const std::string server = dir.file("no-scheduler.sock");
    const std::string file = dir.file("wave.prn");
    WriteAll(file, std::string(2500, 'x'));
    // The default spooler asks for the scheduler in force: CUPS_SERVER, read
    // by CUPS once per thread, so the check runs on a thread of its own.
    ::setenv("CUPS_SERVER", server.c_str(), 1);
    SetDefaultSpooler(nullptr);
    const std::string error =
        "cannot connect to the print scheduler at " + server + ": No such file or directory";
    std::thread([&] {
        int sockets = OpenSockets();
        std::string printer = "LQ-300";
        EXPECT_EQ(FindPrinter(printer), 0);
        EXPECT_EQ(printer, "LQ-300");
        EXPECT_EQ(CSpooler::LastError(), error);
        EXPECT_EQ(SpoolFile(file.c_str(), "LQ-300"), 0);
        EXPECT_EQ(CSpooler::LastError(), error);
        EXPECT_EQ(OpenSockets(), sockets);
    }).join();
}

}  // namespace
}  // namespace wfdtest
