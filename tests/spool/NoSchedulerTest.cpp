// With no scheduler answering, or no CUPS library to reach one with,
// discovery and spooling fail cleanly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/CupsLib.h"
#include "platform/CupsSpooler.h"
#include "platform/Spooler.h"
#include "print/PrinterSpool.h"
#include "spool/SpoolTestUtil.h"
#include "support/TestSupport.h"

namespace wfdtest {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::StartsWith;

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

// The library is loaded by the first spooler call; when it cannot be, every
// operation fails as without a scheduler, with the loader's reason.
TEST(NoSchedulerTest, WithoutTheCupsLibraryEveryOperationFailsSayingWhy) {
    TempDir dir;
    const std::string file = dir.file("wave.prn");
    WriteAll(file, std::string(2500, 'x'));
    const std::string missing = dir.file("libcups.so.2");
    // What the loader says, from its start and its end (the path of a library
    // found on the search path lies between).
    struct Case {
        std::string library, start, end;
    } cases[] = {
        {missing, "cannot load the CUPS library " + missing + ": " + missing + ": ",
         "cannot open shared object file: No such file or directory"},
        // A library that is there but is not the CUPS one.
        {"libm.so.6",
         "cannot use the CUPS library libm.so.6: ", "libm.so.6: undefined symbol: cupsCancelJob2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        CupsLibOverride lib(c.library.c_str());
        const auto error = AllOf(StartsWith(c.start), EndsWith(c.end));
        const int sockets = OpenSockets();
        CCupsSpooler spooler;
        std::vector<SpoolerPrinter> list{SpoolerPrinter{}};
        CSpooler::SetLastError("");
        EXPECT_FALSE(spooler.ListPrinters(list));
        EXPECT_TRUE(list.empty());
        EXPECT_THAT(CSpooler::LastError(), error);
        CSpooler::SetLastError("");
        EXPECT_EQ(spooler.OpenPrinter("LQ-300"), nullptr);
        EXPECT_THAT(CSpooler::LastError(), error);

        SetDefaultSpooler(nullptr);
        std::string printer = "LQ-300";
        CSpooler::SetLastError("");
        EXPECT_EQ(FindPrinter(printer), 0);
        EXPECT_THAT(CSpooler::LastError(), error);
        CSpooler::SetLastError("");
        EXPECT_EQ(SpoolFile(file.c_str(), "LQ-300"), 0);
        EXPECT_THAT(CSpooler::LastError(), error);
        EXPECT_EQ(OpenSockets(), sockets);
    }
}

}  // namespace
}  // namespace wfdtest
