// The tool's output files and terminal text, as the commands use them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "Output.h"
#include "Term.h"
#include "Tool.h"
#include "support/TestSupport.h"

using clitest::Listing;
using wfdtest::ReadAll;
using wfdtest::TempDir;
using wfdtest::WriteAll;

namespace {

std::string Commit(const std::string& target, std::string_view bytes) {
    CliOutput out;
    std::string err;
    if (!out.Open(target, err) || !out.Write(bytes.data(), bytes.size(), err) || !out.Commit(err)) return err;
    return "";
}

mode_t ModeOf(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(CliOutput, RegularTargetsAreReplacedOnlyWhenComplete) {
    TempDir dir;
    const std::string old = dir.file("old.prn"), link = dir.file("link.prn"), fresh = dir.file("new.prn");
    WriteAll(old, "old printout");
    ASSERT_EQ(::symlink("old.prn", link.c_str()), 0);
    struct Case {
        const char* name;
        std::string target;
        std::string before;  // "" when it does not exist
    } cases[] = {{"new file", fresh, ""},
                 {"existing file", old, "old printout"},
                 {"link to a file", link, "old printout"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto listing = Listing(dir.path());
        {
            // Written, then given up: the target is as it was, the temporary gone.
            CliOutput out;
            std::string err;
            ASSERT_TRUE(out.Open(c.target, err)) << err;
            EXPECT_NE(out.WritePath(), c.target);
            ASSERT_TRUE(out.Write("partial", 7, err)) << err;
            EXPECT_EQ(Listing(dir.path()).size(), listing.size() + 1);
            if (c.before.empty())
                EXPECT_NE(::access(c.target.c_str(), F_OK), 0);
            else
                EXPECT_EQ(ReadAll(c.target), c.before);
        }
        EXPECT_EQ(Listing(dir.path()), listing);
        // Committed: the new bytes under the name, nothing else.
        EXPECT_EQ(Commit(c.target, "complete"), "");
        EXPECT_EQ(ReadAll(c.target), "complete");
        EXPECT_EQ(Listing(dir.path()).size(), listing.size() + (c.before.empty() ? 1 : 0));
        WriteAll(old, "old printout");
    }
    // The link still names the file it named.
    char to[64] = {};
    ASSERT_GT(::readlink(link.c_str(), to, sizeof to - 1), 0);
    EXPECT_STREQ(to, "old.prn");
}

TEST(CliOutput, NewFilesGetTheUmaskReplacedOnesKeepTheirMode) {
    TempDir dir;
    const std::string kept = dir.file("kept"), fresh = dir.file("fresh");
    WriteAll(kept, "x");
    ::chmod(kept.c_str(), 0604);
    const mode_t mask = ::umask(027);
    EXPECT_EQ(Commit(fresh, "y"), "");
    EXPECT_EQ(Commit(kept, "y"), "");
    ::umask(mask);
    EXPECT_EQ(ModeOf(fresh), 0640u);
    EXPECT_EQ(ModeOf(kept), 0604u);
}

TEST(CliOutput, OtherTargetsAreWrittenDirectlyAndNeverRemoved) {
    TempDir dir;
    // A character device of our own when we may make one; else the system's
    // null device, which an unprivileged test cannot remove anyway.
    std::string device = dir.file("null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) device = "/dev/null";
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::string& target : {device, fifo}) {
        SCOPED_TRACE(target);
        for (bool commit : {false, true}) {
            CliOutput out;
            std::string err;
            ASSERT_TRUE(out.Open(target, err)) << err;
            EXPECT_TRUE(out.Direct());
            EXPECT_EQ(out.WritePath(), target);
            EXPECT_TRUE(out.Write("abc", 3, err)) << err;
            if (commit) {
                EXPECT_TRUE(out.Commit(err)) << err;
            }
        }
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
    }
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 6);
    EXPECT_STREQ(got, "abcabc");
    ::close(reader);
    EXPECT_EQ(Listing(dir.path()).size(), device == "/dev/null" ? 1u : 2u);
}

TEST(CliOutput, FailuresNameTheTargetAndTheReason) {
    TempDir dir;
    struct Case {
        std::string target, err;
    } cases[] = {
        {dir.path().string(), dir.path().string() + ": cannot create: Is a directory"},
        {dir.file("none/out.prn"), dir.file("none/out.prn") + ": cannot create: No such file or directory"},
        {"", "no output file given"},
    };
    for (const auto& c : cases) {
        CliOutput out;
        std::string err;
        EXPECT_FALSE(out.Open(c.target, err));
        EXPECT_EQ(err, c.err);
    }
    // A full device: the write fails with the system's reason, the device stays.
    if (::access("/dev/full", W_OK) == 0) {
        CliOutput out;
        std::string err;
        ASSERT_TRUE(out.Open("/dev/full", err)) << err;
        EXPECT_FALSE(out.Write("abc", 3, err));
        EXPECT_EQ(err, "/dev/full: cannot write: No space left on device");
    }
    EXPECT_TRUE(Listing(dir.path()).empty());
}

// A signal that ends the process while an output is open takes only the
// temporary with it.
TEST(CliOutput, EndingSignalsRemoveOnlyTheTemporary) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const std::string keep = dir.file("keep.prn");
        WriteAll(keep, "old printout");
        const pid_t pid = ::fork();
        if (pid == 0) {
            CliOutput out, fresh;
            std::string err;
            if (!out.Open(keep, err) || !fresh.Open(dir.file("new.prn"), err) || !out.Write("part", 4, err))
                ::_exit(3);
            ::raise(sig);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"keep.prn"});
        EXPECT_EQ(ReadAll(keep), "old printout");
    }
}

// Temporaries kept until the program ends (a folder and the files in it, in
// either order) go with an ending signal too.
TEST(CliOutput, EndingSignalsRemoveRegisteredFilesAndTheirFolder) {
    TempDir dir;
    const std::string folder = dir.file("tmp"), file = folder + "/rec.dat";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::mkdir(folder.c_str(), 0700) != 0 || !cli::RemoveOnStopSignal(folder)) ::_exit(3);
        WriteAll(file, "recording");
        if (!cli::RemoveOnStopSignal(file)) ::_exit(3);
        ::raise(SIGTERM);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_TRUE(Listing(dir.path()).empty());
}

// A command's wait ends with its job or with a stop signal, whichever comes
// first; in a child, whose blocked and taken signals then go with it.
TEST(JobWait, EndsWithTheJobOrAStopSignal) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        cli::BlockStopSignals();
        {
            cli::JobWait wait;
            if (wait.Wait(0) != 0) ::_exit(10);
            std::thread job([&] { wait.Ended(); });
            job.join();
            if (wait.Wait(0) != cli::JobWait::kEnded) ::_exit(11);
        }
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            cli::JobWait wait;
            ::kill(::getpid(), sig);
            if (wait.Wait(0) != sig) ::_exit(12);
            // Taken: neither waiting again nor unblocking sees it.
            if (wait.Wait(0) != 0) ::_exit(13);
        }
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Term, ControlCharactersAreEscaped) {
    struct Case {
        std::string in, line, text;
    } cases[] = {
        {"plain ASCII", "plain ASCII", "plain ASCII"},
        {"\x1b]0;owned\x07\x1b[2J", "\\e]0;owned\\x07\\e[2J", "\\e]0;owned\\x07\\e[2J"},
        {"a\nb\tc\r", "a\\nb\\tc\\r", "a\nb\tc\\r"},
        {"\x7f\x01", "\\x7F\\x01", "\\x7F\\x01"},
        {"\xc2\x9b"
         "31m",
         "\\u009B31m", "\\u009B31m"},  // C1 control sequence introducer
        {"\xff\xfe\xc0\xaf", "\\xFF\\xFE\\xC0\\xAF", "\\xFF\\xFE\\xC0\\xAF"},  // no UTF-8
        {"变电站 \xc2\xa0é", "变电站 \xc2\xa0é", "变电站 \xc2\xa0é"},
        {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::Escape(c.in), c.line) << c.in;
        EXPECT_EQ(cli::EscapeText(c.in), c.text) << c.in;
    }
}

}  // namespace
