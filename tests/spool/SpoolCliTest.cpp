// wfdprint spool against the private scheduler and the virtual LQ-300.
#include <gtest/gtest.h>

#include <vector>

#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"
#include "support/TestSupport.h"

namespace wfdtest {
namespace {

// exitCode keeps -1 when RunProgram cannot run the CLI or the CLI does not exit.
struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs wfdprint with args; cupsServer, when given, replaces CUPS_SERVER.
CliResult RunCli(const TempDir& dir, std::vector<std::string> args, const std::string& cupsServer = {}) {
    // RunProgram runs args[0], so the CLI path goes first. args is a copy, so the caller's list
    // stays untouched.
    args.insert(args.begin(), WFDPRINT_CLI);
    CliResult r;
    // Both files are truncated on every run, so each result holds only this run's output.
    r.exitCode = RunProgram(args, cupsServer, dir.file("cli.out"), dir.file("cli.err"));
    r.out = ReadAll(dir.file("cli.out"));
    r.err = ReadAll(dir.file("cli.err"));
    return r;
}

class SpoolCliTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body. m_fx gives the scheduler's address and the
    // directory where the virtual printer's jobs land.
    void SetUp() override { ASSERT_TRUE(LoadPrinterFixture(m_fx)); }
    PrinterFixture m_fx;
    TempDir m_dir;
};

TEST_F(SpoolCliTest, SendsTheFileAndSaysWhereAndHowMuch) {
    std::string file = m_dir.file("wave.prn");
    // 2500 bytes in all: ESC @, then 2498 more ESC bytes.
    std::string bytes = "\x1b@" + std::string(2498, '\x1b');
    WriteAll(file, bytes);
    auto before = JobFiles(m_fx.jobDir);

    CliResult r = RunCli(m_dir, {"spool", file});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "sent 2500 bytes of " + file + " to printer queue LQ-300\n");
    EXPECT_EQ(r.err, "");
    auto after = JobFiles(m_fx.jobDir);
    // Exactly one new job file appears, and the last listed one must hold the file's bytes
    // unchanged.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(ReadAll(m_fx.jobDir + "/" + after.back()), bytes);
}

TEST_F(SpoolCliTest, AnEmptyFileIsNotClaimedAsSent) {
    std::string file = m_dir.file("empty.prn");
    WriteAll(file, "");
    auto before = JobFiles(m_fx.jobDir);

    // --force is passed: the run succeeds, but the output says nothing was sent and no job file
    // appears.
    CliResult r = RunCli(m_dir, {"spool", "--force", file});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, file + " is empty: nothing sent to printer queue LQ-300\n");
    EXPECT_EQ(JobFiles(m_fx.jobDir), before);
}

// Runtime errors exit 1 with a one-line message, and usage errors exit 2 with the usage text. No
// case may leave a job file or an active job.
TEST_F(SpoolCliTest, ErrorsNameTheProblemAndExitNonZero) {
    std::string file = m_dir.file("wave.prn");
    WriteAll(file, "\x1b@");
    std::string missing = m_dir.file("missing.prn");
    std::string noScheduler = m_dir.file("no-scheduler.sock");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string server;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {"unreadable file",
         {"spool", missing},
         "",
         1,
         "wfdprint spool: " + missing + ": cannot read: No such file or directory\n"},
        {"a directory",
         {"spool", m_dir.path().string()},
         "",
         1,
         "wfdprint spool: " + m_dir.path().string() + ": cannot read: is a directory\n"},
        {"scheduler unreachable",
         {"spool", file},
         noScheduler,
         1,
         "wfdprint spool: cannot connect to the print scheduler at " + noScheduler +
             ": No such file or directory\n"},
        {"no file", {"spool"}, "", 2, ""},
        {"two files", {"spool", file, file}, "", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = JobFiles(m_fx.jobDir);
        // An empty server keeps the CUPS_SERVER this process already has.
        CliResult r = RunCli(m_dir, c.args, c.server);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        if (c.exitCode == 2) {
            // rfind at position 0 is a starts-with check, so only the usage line is fixed.
            EXPECT_EQ(r.err.rfind("Usage: wfdprint spool [--force] FILE.prn\n", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(JobFiles(m_fx.jobDir), before);
    }
    EXPECT_EQ(ActiveJobs(m_fx.server), 0);
}

TEST_F(SpoolCliTest, HelpTellsWhatItDoes) {
    // Help goes to standard output with exit code 0, and only its start is checked.
    CliResult r = RunCli(m_dir, {"spool", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind(
                  "Usage: wfdprint spool [--force] FILE.prn\n\nSends FILE.prn unchanged, as one RAW job,", 0),
              0u)
        << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace wfdtest
