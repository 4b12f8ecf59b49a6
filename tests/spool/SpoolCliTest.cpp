// wfdprint spool against the private scheduler and the virtual LQ-300.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "spool/SpoolTestUtil.h"
#include "support/PrinterSandbox.h"
#include "support/TestSupport.h"

extern char** environ;

namespace wfdtest {
namespace {

struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs wfdprint with args; cupsServer, when given, replaces CUPS_SERVER.
CliResult RunCli(const TempDir& dir, std::vector<std::string> args, const std::string& cupsServer = {}) {
    args.insert(args.begin(), WFDPRINT_CLI);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        if (cupsServer.empty() || std::string(*e).rfind("CUPS_SERVER=", 0) != 0) envs.push_back(*e);
    }
    if (!cupsServer.empty()) envs.push_back("CUPS_SERVER=" + cupsServer);
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string out = dir.file("cli.out"), err = dir.file("cli.err");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CliResult r;
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        ADD_FAILURE() << "cannot run " << argv[0];
        return r;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

class SpoolCliTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadPrinterFixture(m_fx)); }
    PrinterFixture m_fx;
    TempDir m_dir;
};

TEST_F(SpoolCliTest, SendsTheFileAndSaysWhereAndHowMuch) {
    std::string file = m_dir.file("wave.prn");
    std::string bytes(2500, '\x1b');
    WriteAll(file, bytes);
    auto before = JobFiles(m_fx.jobDir);

    CliResult r = RunCli(m_dir, {"spool", file});

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "sent 2500 bytes of " + file + " to printer queue LQ-300\n");
    EXPECT_EQ(r.err, "");
    auto after = JobFiles(m_fx.jobDir);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(ReadAll(m_fx.jobDir + "/" + after.back()), bytes);
}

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
         "wfdprint spool: cannot read " + missing + ": No such file or directory\n"},
        {"a directory",
         {"spool", m_dir.path().string()},
         "",
         1,
         "wfdprint spool: cannot read " + m_dir.path().string() + ": not a regular file\n"},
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
        CliResult r = RunCli(m_dir, c.args, c.server);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err.rfind("Usage: wfdprint spool FILE.prn\n", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(JobFiles(m_fx.jobDir), before);
    }
    EXPECT_EQ(ActiveJobs(m_fx.server), 0);
}

TEST_F(SpoolCliTest, HelpTellsWhatItDoes) {
    CliResult r = RunCli(m_dir, {"spool", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("Usage: wfdprint spool FILE.prn\n\nSends FILE.prn unchanged, as one RAW job,", 0),
              0u)
        << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace wfdtest
