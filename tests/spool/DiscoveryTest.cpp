// Discovery and failure paths on a private scheduler whose queues each test
// arranges itself (fixture wfd_cups_scratch).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "print/PrinterSpool.h"
#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"
#include "support/TestSupport.h"

namespace wfdtest {
namespace {

// Tests against the scratch scheduler: each test sets the queues it needs through SetQueues, and
// every test starts and ends with none.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scheduler's address comes from the state file this variable names. Without the
        // variable the ASSERT ends SetUp, and gtest then skips the test body.
        const char* state = std::getenv("CUPS_SANDBOX_STATE");
        ASSERT_NE(state, nullptr) << "run through ctest (fixture wfd_cups_scratch)";
        m_server = ReadEnvFile(state)["CUPS_SERVER"];
        ASSERT_FALSE(m_server.empty()) << "no scratch scheduler in " << state;
        ::setenv("CUPS_SERVER", m_server.c_str(), 1);
        // With nullptr the library goes back to its default spooler, which reaches the scheduler
        // named by CUPS_SERVER, so this call must follow the setenv above. It also drops any
        // in-memory spooler a test may have installed.
        SetDefaultSpooler(nullptr);
        // Queues left by an earlier test or run would otherwise match "LQ-300" and change the
        // results.
        SetQueues({});
    }
    void TearDown() override { SetQueues({}); }

    void SetQueues(const std::vector<std::string>& names) {
        // A failed ASSERT inside SetScratchQueues only leaves that helper; this wrapper makes the
        // failure fatal in SetQueues as well.
        ASSERT_NO_FATAL_FAILURE(SetScratchQueues(m_server, names));
    }

    std::string m_server;
    TempDir m_dir;
};

// FindPrinter upper-cases the text and looks for it inside each queue name. On a match it replaces
// the text with that name, upper-cased: "epson-lq-300k-2f" turns the text into "EPSON-LQ-300K-2F".
// With no match it returns 0, and the already upper-case "LQ-300" stays.
TEST_F(DiscoveryTest, FindPrinterTakesTheLastListedQueueThatMatches) {
    struct Case {
        const char* name;
        std::vector<std::string> queues;
        int result;
        std::string text;
    };
    const Case cases[] = {
        {"lower case inside a longer name", {"Office-Laser", "epson-lq-300k-2f"}, 1, "EPSON-LQ-300K-2F"},
        // The scheduler lists by name without regard to case: lq-300-b, LQ-300-C, Office.
        {"several matches", {"LQ-300-C", "lq-300-b", "Office"}, 1, "LQ-300-C"},
        {"no match", {"Office-Laser"}, 0, "LQ-300"},
        {"no queues", {}, 0, "LQ-300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces all the queues of the previous one.
        SetQueues(c.queues);
        // Reset on every case, since a match overwrites the text.
        std::string printer = "LQ-300";
        EXPECT_EQ(FindPrinter(printer), c.result);
        EXPECT_EQ(printer, c.text);
    }
}

// ReadPrinterInfo matches the given text whole against the upper-cased queue name, so only
// "LQ-300-OFFICE" finds "Lq-300-Office". The name comes back in the queue's own case, and a
// failure empties both outputs.
TEST_F(DiscoveryTest, ReadPrinterInfoGivesTheQueueNameWithItsCase) {
    SetQueues({"Lq-300-Office"});
    struct Case {
        const char* printer;
        int result;
        std::string name, dataType;
    };
    const Case cases[] = {
        {"LQ-300-OFFICE", 1, "Lq-300-Office", "application/octet-stream"},
        {"Lq-300-Office", 0, "", ""},
        {"LQ-300", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        // Seeding with "old" shows that a failure clears the outputs rather than leaving them as
        // they were.
        std::string name = "old", dataType = "old";
        EXPECT_EQ(ReadPrinterInfo(c.printer, name, dataType), c.result);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(dataType, c.dataType);
    }
}

TEST_F(DiscoveryTest, QueueRemovedAfterDiscoveryFailsTheSpool) {
    SetQueues({"LQ-300"});
    std::string file = m_dir.file("wave.prn");
    WriteAll(file, std::string(2500, 'x'));
    std::string printer = "LQ-300";
    ASSERT_EQ(FindPrinter(printer), 1);
    // The queue goes away between discovery and spooling.
    SetQueues({});
    // Counted before the spool, so the check below shows that the spool closes every connection it
    // opened, on failure too.
    int sockets = OpenSockets();

    EXPECT_EQ(SpoolFile(file.c_str(), printer.c_str()), 0);
    EXPECT_EQ(CSpooler::LastError(), "no printer named LQ-300");
    EXPECT_EQ(ActiveJobs(m_server), 0);
    EXPECT_EQ(OpenSockets(), sockets);
}

// Scratch queues send to a port that refuses connections, so the scheduler aborts the job.
// FindPrinter has turned the text into "LQ-300-DEAD", yet the error names the queue in its own
// case.
TEST_F(DiscoveryTest, PrinterRefusingTheConnectionFailsTheSpoolAndLeavesNoJob) {
    SetQueues({"Lq-300-Dead"});
    std::string file = m_dir.file("wave.prn");
    WriteAll(file, std::string(2500, 'x'));
    std::string printer = "LQ-300";
    ASSERT_EQ(FindPrinter(printer), 1);
    int sockets = OpenSockets();

    EXPECT_EQ(SpoolFile(file.c_str(), printer.c_str()), 0);
    // Job numbers vary from run to run, hence the pattern.
    EXPECT_THAT(CSpooler::LastError(), ::testing::MatchesRegex("job [0-9]+ on Lq-300-Dead was aborted.*"));
    EXPECT_EQ(ActiveJobs(m_server), 0);
    EXPECT_EQ(OpenSockets(), sockets);
}

TEST_F(DiscoveryTest, StoppedPrinterFailsTheSpoolAndLeavesNoJob) {
    SetQueues({"LQ-300"});
    // cupsdisable stops the queue before anything is sent, so the job the spool creates is
    // cancelled rather than printed.
    ASSERT_EQ(RunProgram({"/usr/sbin/cupsdisable", "LQ-300"}), 0);
    std::string file = m_dir.file("wave.prn");
    WriteAll(file, std::string(2500, 'x'));
    int sockets = OpenSockets();

    EXPECT_EQ(SpoolFile(file.c_str(), "LQ-300"), 0);
    EXPECT_THAT(CSpooler::LastError(),
                ::testing::MatchesRegex("printer LQ-300 is stopped; job [0-9]+ on LQ-300 cancelled"));
    EXPECT_EQ(ActiveJobs(m_server), 0);
    EXPECT_EQ(OpenSockets(), sockets);
}

TEST_F(DiscoveryTest, CliSaysThereIsNoSuchPrinter) {
    SetQueues({"Office-Laser"});
    std::string file = m_dir.file("wave.prn");
    WriteAll(file, "\x1b@");
    // The CLI looks for "LQ-300" on its own; RunProgram hands it the scratch scheduler through
    // CUPS_SERVER.
    int code = RunProgram({WFDPRINT_CLI, "spool", file}, m_server, m_dir.file("out"), m_dir.file("err"));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadAll(m_dir.file("out")), "");
    EXPECT_EQ(ReadAll(m_dir.file("err")), "wfdprint spool: no printer whose name contains \"LQ-300\"\n");
    EXPECT_EQ(ActiveJobs(m_server), 0);
}

}  // namespace
}  // namespace wfdtest
