// The commands' outputs: what a failure, a stop or a signal leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Tool.h"
#include "support/TestSupport.h"

using clitest::Listing;
using clitest::RunTool;
using clitest::ToolRun;
using wfdtest::ReadAll;
using wfdtest::TempDir;
using wfdtest::WriteAll;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        ToolRun r = RunTool(dir(), {"sample", "rec.dat"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    std::string dir() const { return m_dir.path().string(); }
    std::string file(const char* name) const { return m_dir.file(name); }

    TempDir m_dir;
};

TEST_F(Commands, RenderNeverRemovesADeviceAndSaysWhyItFailed) {
    // The full device under the user's name: a node of our own when we may
    // make one, else a link to the system's.
    if (::mknod(file("myfull").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        ASSERT_EQ(::symlink("/dev/full", file("myfull").c_str()), 0);
    }
    const auto before = Listing(dir());
    ToolRun r = RunTool(dir(), {"render", "rec.dat", "-o", "myfull"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("error: PRN==>创建打印机文件出错：rec.dat\n"), std::string::npos) << r.err;
    EXPECT_TRUE(EndsWith(r.err, "wfdprint render: myfull: cannot write: No space left on device\n")) << r.err;
    EXPECT_EQ(Listing(dir()), before);
    struct stat st {};
    EXPECT_EQ(::stat(file("myfull").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(Commands, RenderStoppedBySignalLeavesTheOldPrintout) {
    WriteAll(file("keep.prn"), "the user's printout");
    const auto before = Listing(dir());
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        clitest::HeldTool tool(dir(), {"render", "rec.dat", "-o", "keep.prn"});
        // The tool waits at its first status text, after the header page went
        // into the temporary printout.
        EXPECT_TRUE(wfdtest::WaitUntil([&] { return Listing(dir()).size() == before.size() + 1; }));
        ::kill(tool.pid(), sig);
        ToolRun r = tool.Release();
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(EndsWith(r.err, "wfdprint render: stopped\n")) << r.err;
        EXPECT_EQ(Listing(dir()), before);
        EXPECT_EQ(ReadAll(file("keep.prn")), "the user's printout");
    }
}

TEST_F(Commands, FailedOutputsLeaveTheOldFile) {
    WriteAll(file("junk.dat"), "0123456789");
    WriteAll(file("keep"), "the user's file");
    const auto before = Listing(dir());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;  // the end of standard error
    } cases[] = {
        {"render of no recording",
         {"render", "junk.dat", "-o", "keep"},
         "ReadHdrInfo读WFD头信息出错：[junk.dat]\n"},
        {"scf save of no configuration",
         {"scf", "save", "junk.dat", "keep"},
         "junk.dat: not a valid station configuration (compact format)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun r = RunTool(dir(), c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(EndsWith(r.err, c.err)) << r.err;
        EXPECT_EQ(Listing(dir()), before);
        EXPECT_EQ(ReadAll(file("keep")), "the user's file");
    }
}

TEST_F(Commands, SampleWritesTheReportWhereTheJobLooksOnce) {
    ToolRun r = RunTool(dir(), {"sample", "x.rpt"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(wfdtest::Exists(file("x.rpt")));

    ::umask(022);
    r = RunTool(dir(), {"sample", "two.dat", "--kind", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("wrote two.dat:"), 0u) << r.out;
    EXPECT_EQ(r.out.find("wrote two.rpt:"), r.out.find('\n') + 1) << r.out;
    EXPECT_EQ(r.out.find("wrote", r.out.find("two.rpt")), std::string::npos) << r.out;
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(file("two.dat").c_str(), &a), 0);
    ASSERT_EQ(::stat(file("two.rpt").c_str(), &b), 0);
    EXPECT_EQ(a.st_mode & 0777, 0644u);
    EXPECT_EQ(b.st_mode & 0777, 0644u);
}

}  // namespace
