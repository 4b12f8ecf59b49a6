// print and spool against the private scheduler and the virtual LQ-300: the
// user's files survive, and every failure says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Tool.h"
#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"
#include "support/TestSupport.h"

using clitest::Listing;
using clitest::RunTool;
using clitest::ToolRun;
using wfdtest::ReadAll;
using wfdtest::TempDir;
using wfdtest::WriteAll;

namespace {

bool Has(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

class PrintCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wfdtest::LoadPrinterFixture(fx));
        // An unprivileged run must reach the folder and the recording.
        ::chmod(m_dir.path().c_str(), 0755);
        ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
        ToolRun r = RunTool(dir(), {"sample", "rec.dat"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::string dir() const { return m_dir.path().string(); }
    std::string file(const char* name) const { return m_dir.file(name); }
    // The folder the job may use for its private folders.
    std::vector<std::string> Env() const { return {"TMPDIR=" + tmp}; }

    wfdtest::PrinterFixture fx;
    TempDir m_dir;
    std::string tmp = m_dir.file("tmp");
};

TEST_F(PrintCommands, AFileOfThePrintoutsNameSurvivesAndPrintingSucceeds) {
    WriteAll(file("rec.dat.prn"), "the user's own printout");
    const auto jobs = wfdtest::JobFiles(fx.jobDir);
    const auto before = Listing(dir());
    ToolRun r = RunTool(dir(), {"print", "rec.dat"}, false, Env());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "PRN==>打印完成：[rec.dat]\n")) << r.out;
    EXPECT_EQ(ReadAll(file("rec.dat.prn")), "the user's own printout");
    EXPECT_EQ(Listing(dir()), before);
    EXPECT_TRUE(Listing(tmp).empty());
    EXPECT_EQ(wfdtest::JobFiles(fx.jobDir).size(), jobs.size() + 1);
}

TEST_F(PrintCommands, AFolderWithoutWriteAccessIsNamedWithTheReason) {
    // As nobody when the tests run as root, who writes everywhere.
    const std::string ro = file("ro");
    ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
    ASSERT_EQ(::rename(file("rec.dat").c_str(), (ro + "/rec.dat").c_str()), 0);
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    const auto jobs = wfdtest::JobFiles(fx.jobDir);
    ToolRun r = RunTool(ro, {"print", "rec.dat"}, true, Env());
    ::chmod(ro.c_str(), 0755);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "error: PRN==>创建打印机文件出错：rec.dat\n"
              "wfdprint print: rec.dat.prn: Permission denied\n");
    EXPECT_EQ(Listing(ro), std::vector<std::string>{"rec.dat"});
    EXPECT_EQ(wfdtest::JobFiles(fx.jobDir), jobs);
}

TEST_F(PrintCommands, SignalsStopTheJobAndLeaveNothing) {
    ToolRun big = RunTool(dir(), {"sample", "long.dat", "--seconds", "300"});
    ASSERT_EQ(big.code, 0) << big.err;
    const auto before = Listing(dir());
    const auto jobs = wfdtest::JobFiles(fx.jobDir);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        // Held at its first text after the queueing one: the job then has
        // its printout file open beside the recording.
        clitest::HeldTool tool(dir(), {"print", "long.dat"}, "PRN==>准备打印", Env());
        EXPECT_TRUE(wfdtest::WaitUntil([&] { return wfdtest::Exists(file("long.dat.prn")); }));
        ::kill(tool.pid(), sig);
        ToolRun r = tool.Release();
        EXPECT_EQ(r.code, 1) << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "wfdprint print: stopped\n")) << r.err;
        EXPECT_EQ(Listing(dir()), before);
        EXPECT_EQ(wfdtest::JobFiles(fx.jobDir), jobs);
    }
}

TEST_F(PrintCommands, ADeadSchedulerIsNamedWithHostPortAndReason) {
    const std::string server = "127.0.0.1:" + std::to_string(wfdtest::ClosedPort());
    ToolRun p = RunTool(dir(), {"print", "rec.dat"}, false, {"CUPS_SERVER=" + server});
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.err,
              "error: PRN==>没有找到适用的打印机：rec.dat\n"
              "wfdprint print: cannot connect to the print scheduler at " +
                  server + ": Connection refused\n");
    ToolRun s = RunTool(dir(), {"spool", "--force", "rec.dat"}, false, {"CUPS_SERVER=" + server});
    EXPECT_EQ(s.code, 1);
    EXPECT_EQ(s.err, "wfdprint spool: cannot connect to the print scheduler at " + server +
                         ": Connection refused\n");
}

TEST_F(PrintCommands, SpoolSendsOnlyPrintouts) {
    ToolRun r = RunTool(dir(), {"render", "rec.dat", "-o", "rec.prn"});
    ASSERT_EQ(r.code, 0) << r.err;
    WriteAll(file("empty.prn"), "");
    const auto jobs = wfdtest::JobFiles(fx.jobDir);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string err;
        std::size_t sent;  // jobs the printer receives
    } cases[] = {
        {"a recording",
         {"spool", "rec.dat"},
         1,
         "wfdprint spool: rec.dat: does not begin as a printout for the LQ-300 (ESC @); a recording would "
         "print as "
         "garbage (--force sends it)\n",
         0},
        {"an empty file",
         {"spool", "empty.prn"},
         1,
         "wfdprint spool: empty.prn: is empty: nothing to print (--force sends it)\n",
         0},
        {"a directory", {"spool", "tmp"}, 1, "wfdprint spool: tmp: cannot read: is a directory\n", 0},
        {"a printout", {"spool", "rec.prn"}, 0, "", 1},
        {"a recording, forced", {"spool", "--force", "rec.dat"}, 0, "", 1},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun t = RunTool(dir(), c.args);
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(t.err, c.err);
        sent += c.sent;
        EXPECT_TRUE(
            wfdtest::WaitUntil([&] { return wfdtest::JobFiles(fx.jobDir).size() == jobs.size() + sent; }));
    }
}

}  // namespace
