// Discovery and failure paths on a private scheduler whose queues each test
// arranges itself (fixture wfd_cups_scratch).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/CupsSpooler.h"
#include "print/PrinterSpool.h"
#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"
#include "support/TestSupport.h"

namespace wfdtest {
namespace {

// A loopback port that nothing listens on: connections to it are refused.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* state = std::getenv("CUPS_SANDBOX_STATE");
        ASSERT_NE(state, nullptr) << "run through ctest (fixture wfd_cups_scratch)";
        m_server = ReadEnvFile(state)["CUPS_SERVER"];
        ASSERT_FALSE(m_server.empty()) << "no scratch scheduler in " << state;
        ::setenv("CUPS_SERVER", m_server.c_str(), 1);
        SetDefaultSpooler(nullptr);
        SetQueues({});
    }
    void TearDown() override { SetQueues({}); }

    // Runs scripts/cups-sandbox with args on the scratch scheduler; its exit code.
    static int Sandbox(std::vector<std::string> args) {
        args.insert(args.begin(), WFD_SOURCE_DIR "/scripts/cups-sandbox");
        return RunProgram(args);
    }

    // Leaves exactly these raw queues, all to a port that refuses connections.
    void SetQueues(const std::vector<std::string>& names) {
        std::vector<SpoolerPrinter> list;
        ASSERT_TRUE(CCupsSpooler(m_server).ListPrinters(list)) << CSpooler::LastError();
        for (const auto& p : list) ASSERT_EQ(Sandbox({"remove-queue", p.key}), 0) << p.key;
        const std::string port = std::to_string(ClosedPort());
        for (const auto& n : names) ASSERT_EQ(Sandbox({"add-queue", n, port}), 0) << n;
    }

    std::string m_server;
    TempDir m_dir;
};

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
        SetQueues(c.queues);
        std::string printer = "LQ-300";
        EXPECT_EQ(FindPrinter(printer), c.result);
        EXPECT_EQ(printer, c.text);
    }
}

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
    SetQueues({});
    int sockets = OpenSockets();

    EXPECT_EQ(SpoolFile(file.c_str(), printer.c_str()), 0);
    EXPECT_EQ(CSpooler::LastError(), "no printer named LQ-300");
    EXPECT_EQ(ActiveJobs(m_server), 0);
    EXPECT_EQ(OpenSockets(), sockets);
}

TEST_F(DiscoveryTest, PrinterRefusingTheConnectionFailsTheSpoolAndLeavesNoJob) {
    SetQueues({"Lq-300-Dead"});
    std::string file = m_dir.file("wave.prn");
    WriteAll(file, std::string(2500, 'x'));
    std::string printer = "LQ-300";
    ASSERT_EQ(FindPrinter(printer), 1);
    int sockets = OpenSockets();

    EXPECT_EQ(SpoolFile(file.c_str(), printer.c_str()), 0);
    EXPECT_THAT(CSpooler::LastError(), ::testing::MatchesRegex("job [0-9]+ on Lq-300-Dead was aborted.*"));
    EXPECT_EQ(ActiveJobs(m_server), 0);
    EXPECT_EQ(OpenSockets(), sockets);
}

TEST_F(DiscoveryTest, StoppedPrinterFailsTheSpoolAndLeavesNoJob) {
    SetQueues({"LQ-300"});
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
    int code = RunProgram({WFDPRINT_CLI, "spool", file}, m_server, m_dir.file("out"), m_dir.file("err"));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadAll(m_dir.file("out")), "");
    EXPECT_EQ(ReadAll(m_dir.file("err")), "wfdprint spool: no printer whose name contains \"LQ-300\"\n");
    EXPECT_EQ(ActiveJobs(m_server), 0);
}

}  // namespace
}  // namespace wfdtest
