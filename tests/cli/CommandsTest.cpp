// The commands' outputs: what a failure, a stop or a signal leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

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
    // Long enough that the stop reaches the job inside its waveform bands.
    ToolRun big = RunTool(dir(), {"sample", "long.dat", "--seconds", "300"});
    ASSERT_EQ(big.code, 0) << big.err;
    WriteAll(file("keep.prn"), "the user's printout");
    const auto before = Listing(dir());
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        clitest::HeldTool tool(dir(), {"render", "long.dat", "-o", "keep.prn"});
        // The tool waits at its first status text, after the header page went
        // into the temporary printout.
        EXPECT_TRUE(wfdtest::WaitUntil([&] { return Listing(dir()).size() == before.size() + 1; }));
        ::kill(tool.pid(), sig);
        ToolRun r = tool.Release();
        EXPECT_EQ(r.code, 1) << r.signal << r.out << r.err;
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
         "junk.dat: not a valid station configuration (compact format): the file is shorter than its 96-byte "
         "header\n"},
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

namespace {

TEST_F(Commands, RecordingsThatAreNoFilesAreRefusedBeforeReading) {
    ASSERT_EQ(::mkdir(file("folder.dat").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(file("fifo.dat").c_str(), 0600), 0);  // read, it would stall the tool
    for (const char* rec : {"folder.dat", "fifo.dat"}) {
        const std::string what = std::string(rec) == "fifo.dat" ? "is a FIFO" : "is a directory";
        for (std::vector<std::string> args :
             {std::vector<std::string>{"info"}, {"render", "-o", "out.prn"}, {"print"}}) {
            const std::string cmd = args[0];
            args.insert(args.begin() + 1, rec);
            SCOPED_TRACE(cmd + " " + rec);
            ToolRun r = RunTool(dir(), args);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "wfdprint " + cmd + ": " + rec + ": " + what + ", not a recording\n");
        }
    }
    EXPECT_FALSE(wfdtest::Exists(file("out.prn")));
}

TEST_F(Commands, UnreadableRecordingsSayWhyAfterTheReadersText) {
    WriteAll(file("empty.dat"), "");
    WriteAll(file("secret.dat"), ReadAll(file("rec.dat")));
    ::chmod(file("secret.dat").c_str(), 0600);
    ::chmod(dir().c_str(), 0755);  // nobody reaches the folder, not the file
    struct Case {
        const char* rec;
        std::string why;
    } cases[] = {{"none.dat", "No such file or directory"},
                 {"empty.dat", "is empty"},
                 {"secret.dat", "Permission denied"}};
    for (const auto& c : cases) {
        for (std::vector<std::string> args :
             {std::vector<std::string>{"info"}, {"render", "-o", "/dev/null"}}) {
            const std::string cmd = args[0];
            args.insert(args.begin() + 1, c.rec);
            SCOPED_TRACE(cmd + " " + c.rec);
            // As nobody, who may not read another's private file.
            ToolRun r = RunTool(dir(), args, true);
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(EndsWith(r.err, "wfdprint " + cmd + ": " + c.rec + ": " + c.why + "\n")) << r.err;
            if (cmd == "render") {
                EXPECT_EQ(r.err.rfind("error: PRN==>", 0), 0u) << r.err;
            }
        }
    }
}

TEST_F(Commands, TextFromTheRecordingReachesTheTerminalEscaped) {
    std::string bytes = ReadAll(file("rec.dat"));
    const std::string magic = "\x1b]0;X\x07\x1b[2J";
    bytes.replace(0, magic.size(), magic);
    WriteAll(file("\x1b[31mred.dat"), bytes);
    for (const char* cmd : {"info", "render"}) {
        SCOPED_TRACE(cmd);
        std::vector<std::string> args = {cmd, "\x1b[31mred.dat"};
        if (std::string(cmd) == "render") args.insert(args.end(), {"-o", "/dev/null"});
        ToolRun r = RunTool(dir(), args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("\\e[31mred.dat"), std::string::npos) << r.out << r.err;
        if (std::string(cmd) == "info") {
            EXPECT_NE(r.out.find("magic \\e]0;X\\x07\\e[2J"), std::string::npos) << r.out;
        }
    }
}

TEST_F(Commands, OneExitCodeRuleForEveryCommand) {
    WriteAll(file("junk.dat"), "0123456789");
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{}, 2},
        {{"nosuch"}, 2},
        {{"--help"}, 0},
        {{"info", "rec.dat"}, 0},
        {{"info", "junk.dat"}, 1},
        {{"info"}, 2},
        {{"info", "rec.dat", "--bogus"}, 2},
        {{"render", "junk.dat", "-o", "x.prn"}, 1},
        {{"render", "rec.dat"}, 2},
        {{"print"}, 2},
        {{"print", "rec.dat", "--analog", "0"}, 2},
        {{"sample"}, 2},
        {{"sample", "rec.dat"}, 1},
        {{"spool"}, 2},
        {{"spool", "junk.dat"}, 1},
        {{"scf"}, 2},
        {{"scf", "junk.dat"}, 1},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ToolRun r = RunTool(dir(), c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code != 0) {
            EXPECT_FALSE(r.err.empty());
        }
    }
    for (const char* cmd : {"info", "print", "render", "sample", "scf", "spool"}) {
        SCOPED_TRACE(cmd);
        ToolRun r = RunTool(dir(), {cmd, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("Exit status: 0 "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("2 wrong usage"), std::string::npos) << r.out;
    }
}

// select, preview and print to another queue run in wfdprint-qt from the
// tool's folder, in the same process; every other command runs without Qt.
TEST_F(Commands, QtCommandsRunInTheQtProgramBesideTheTool) {
    // Each held at its first status text, when its libraries are long loaded.
    {
        clitest::HeldTool render(dir(), {"render", "rec.dat", "-o", "r.prn"}, "PRN==>");
        const std::string maps = ReadAll("/proc/" + std::to_string(render.pid()) + "/maps");
        EXPECT_NE(maps.find("wfdprint"), std::string::npos);
        EXPECT_EQ(maps.find("libQt6"), std::string::npos);
        // Nor CUPS and the thirty libraries it pulls in: only spooling loads them.
        EXPECT_EQ(maps.find("libcups"), std::string::npos);
        EXPECT_EQ(render.Release().code, 0);
    }
    {
        clitest::HeldTool preview(dir(), {"preview", "rec.dat", "-o", "p.pdf"}, "PRN==>");
        const std::string proc = "/proc/" + std::to_string(preview.pid());
        EXPECT_EQ(std::filesystem::read_symlink(proc + "/exe").filename(), "wfdprint-qt");
        EXPECT_NE(ReadAll(proc + "/maps").find("libQt6Gui"), std::string::npos);
        const ToolRun r = preview.Release();
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(wfdtest::Exists(file("p.pdf")));
    }

    // Without it those three say so; the others go on.
    std::filesystem::create_directory(file("alone"));
    std::filesystem::copy_file(WFDPRINT_CLI, file("alone/wfdprint"));
    const std::string missing = file("alone/wfdprint-qt") +
                                ": cannot run: No such file or directory (select, preview and print "
                                "--printer run in it, beside wfdprint)\n";
    struct Case {
        const char* args;
        const char* cmd;
    } cases[] = {
        {"select rec.dat", "select"},
        {"preview rec.dat -o q.pdf", "preview"},
        {"print rec.dat --printer LQ-300", "print"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = wfdtest::RunShell("cd '" + dir() + "' && alone/wfdprint " + c.args + " 2>&1");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "wfdprint " + std::string(c.cmd) + ": " + missing);
    }
    EXPECT_FALSE(wfdtest::Exists(file("q.pdf")));
    EXPECT_EQ(wfdtest::RunShell("cd '" + dir() + "' && alone/wfdprint info rec.dat >/dev/null").status, 0);
}

}  // namespace

namespace {

// The IDs units lists are what --unit takes, for recordings of every kind;
// scf shows the configuration a recording carries.
TEST_F(Commands, UnitsAndScfShowWhatARecordingCarries) {
    for (const char* kind : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(std::string("kind ") + kind);
        const std::string rec = std::string("k") + kind + ".dat";
        ASSERT_EQ(RunTool(dir(), {"sample", rec, "--kind", kind}).code, 0);
        ToolRun u = RunTool(dir(), {"units", rec});
        ASSERT_EQ(u.code, 0) << u.err;
        // "5          unit      4     3  线路1 (线路)": the first line unit.
        const auto at = u.out.find("线路1 (线路)");
        ASSERT_NE(at, std::string::npos) << u.out;
        const std::string line = u.out.substr(u.out.rfind('\n', at) + 1, at - u.out.rfind('\n', at) - 1);
        unsigned id = 0, ac = 0, dc = 0;
        char what[8] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "%u %7s %u %u", &id, what, &ac, &dc), 4) << line;
        EXPECT_STREQ(what, "unit");
        EXPECT_EQ(ac, 4u);
        EXPECT_EQ(dc, 3u);
        ToolRun i = RunTool(dir(), {"info", rec, "--unit", std::to_string(id)});
        EXPECT_EQ(i.code, 0) << i.out << i.err;
        EXPECT_NE(i.out.find("Digital channels (3):"), std::string::npos)
            << i.out;  // its own, with its bus voltages

        // Showing the configuration leaves the recording as it was.
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(file(rec.c_str()).c_str(), &before), 0);
        const std::string bytes = ReadAll(file(rec.c_str()));
        ToolRun s = RunTool(dir(), {"scf", rec});
        EXPECT_EQ(s.code, 0) << s.err;
        ASSERT_EQ(::stat(file(rec.c_str()).c_str(), &after), 0);
        EXPECT_EQ(ReadAll(file(rec.c_str())), bytes);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(s.out.rfind("Station configuration " + rec + "\n", 0), 0u) << s.out;
        EXPECT_NE(s.out.find("线路1"), std::string::npos);
    }
    ToolRun n = RunTool(dir(), {"units", "nothing.dat"});
    EXPECT_EQ(n.code, 1);
    EXPECT_EQ(RunTool(dir(), {"units"}).code, 2);
}

}  // namespace
