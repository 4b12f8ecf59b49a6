// wfdprint print and render against the private scheduler and the virtual
// LQ-300: the printer receives exactly the printout that render writes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "JobFixture.h"
#include "spool/SpoolTestUtil.h"
#include "support/EscpDecoder.h"
#include "support/PrinterSandbox.h"

using namespace jobtest;
using wfdtest::JobFiles;
using wfdtest::ReadAll;
using wfdtest::TempDir;

namespace {

// Holds the exit code and captured output of one run. The code stays -1 until a run sets it.
struct CliRun {
    int code = -1;
    std::string out, err;
};

class CliTest : public ::testing::Test {
protected:
    // Each test first loads the printer fixture; if that fails, the test stops here.
    void SetUp() override { ASSERT_TRUE(wfdtest::LoadPrinterFixture(fx)); }

    // Runs the CLI with WFDPRINT_CLI placed as the first argument, sending standard output and
    // error to two files in the temporary folder, then reads both back.
    CliRun Cli(std::vector<std::string> args) {
        args.insert(args.begin(), WFDPRINT_CLI);
        CliRun r;
        r.code = wfdtest::RunProgram(args, {}, dir.file("cli.out"), dir.file("cli.err"));
        r.out = ReadAll(dir.file("cli.out"));
        r.err = ReadAll(dir.file("cli.err"));
        return r;
    }

    // fx.jobDir is the folder whose job files show what reached the printer.
    wfdtest::PrinterFixture fx;
    TempDir dir;
};

// The print time line's digits, blanked: the two runs print at different moments.
std::string MaskPrintTime(std::string bytes) {
    // The key is converted to GBK because the printout bytes are searched, not UTF-8 text.
    const std::string key = Utf8ToGbk("打印时间：");
    auto p = bytes.find(key);
    EXPECT_NE(p, std::string::npos);
    if (p == std::string::npos) return bytes;
    auto e = bytes.find("\r\n", p);
    // Only digits between the key and the line's CR LF are replaced, one for one, so both
    // printouts keep their lengths.
    for (auto i = p + key.size(); i < e; ++i)
        if (bytes[i] >= '0' && bytes[i] <= '9') bytes[i] = '#';
    return bytes;
}

TEST_F(CliTest, PrintShowsEveryStepAndThePrinterGetsTheRender) {
    Sample s(dir.file("F001.dat"), 2.0);
    const unsigned n = s.Frames(0);
    // The job list is taken before printing so that the single new job can be found afterwards.
    auto before = JobFiles(fx.jobDir);
    CliRun p = Cli({"print", s.file});
    EXPECT_EQ(p.code, 0) << p.err;
    char want[2048];
    // ept is the frame count n while the next line ends at frame n − 1, so ept is one past the
    // last frame.
    std::snprintf(want, sizeof want,
                  "PRN==>准备打印[idx=0,idxType=0x01,chnType=0x03]：[%s]\n"
                  "PRN==>打印段数目【%s】【n=1】\n"
                  "PRN==>输出打印段【%s】【i=0,spt=0, ept=%u】\n"
                  "segment 1 of 1: frames 0 to %u\n"
                  "PRN==>打印完成：[%s]\n",
                  s.file.c_str(), s.file.c_str(), s.file.c_str(), n, n - 1, s.file.c_str());
    EXPECT_EQ(p.out, want);
    EXPECT_EQ(p.err, "");
    EXPECT_FALSE(Exists(s.file + ".prn"));
    auto after = JobFiles(fx.jobDir);
    // Exactly one job must appear; the last entry listed is read as that job.
    ASSERT_EQ(after.size(), before.size() + 1);
    const std::string job = ReadAll(fx.jobDir + "/" + after.back());

    const std::string out = dir.file("out.prn");
    CliRun r = Cli({"render", s.file, "-o", out});
    EXPECT_EQ(r.code, 0) << r.err;
    // The render log has no prepare or completion lines, and it reports the job's byte count,
    // which makes both outputs equal in size.
    std::snprintf(want, sizeof want,
                  "PRN==>打印段数目【%s】【n=1】\n"
                  "PRN==>输出打印段【%s】【i=0,spt=0, ept=%u】\n"
                  "wrote %zu bytes to %s\n",
                  s.file.c_str(), s.file.c_str(), n, job.size(), out.c_str());
    EXPECT_EQ(r.out, want);
    const std::string rendered = ReadAll(out);
    EXPECT_EQ(rendered.size(), job.size());
    // The outputs are compared after masking, since only the print time line may differ.
    EXPECT_TRUE(MaskPrintTime(rendered) == MaskPrintTime(job))
        << "the printer did not get the render's bytes";
    EXPECT_EQ(JobFiles(fx.jobDir).size(), after.size());  // render sends nothing
}

TEST_F(CliTest, SegmentChoiceReachesThePrintout) {
    Sample s(dir.file("F001.dat"), 2.0);
    const std::string out = dir.file("ab.prn");
    CliRun r = Cli({"render", s.file, "-o", out, "--analog", "1-6", "--digital", "1-8", "--segments", "AB"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto d = wfdtest::DecodeEscp(ReadAll(out));
    ASSERT_TRUE(d.ok()) << d.error;
    const int header = 2 + 2 + 2 + 1;  // empty bands, rule, legend, ruler
    // The count is the 7 header images plus Frames(2) × 2 / 24 + 1 waveform images. For example,
    // 1200 frames give 101 waveform images and 108 in total.
    EXPECT_EQ(d.ImageCount(), header + static_cast<int>(s.Frames(2) * 2 / 24 + 1));
}

TEST_F(CliTest, FailuresLeaveNoFileAndSayWhy) {
    Sample s(dir.file("F001.dat"), 1.0);
    const std::string out = dir.file("out.prn");
    const std::string junk = dir.file("junk.dat");
    // Ten bytes of digits, which is not a recording.
    wfdtest::WriteAll(junk, "0123456789");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string out;  // standard output, exactly
        std::string err;  // start of standard error
    } cases[] = {
        {"print: not a recording",
         {"print", junk},
         1,
         "PRN==>准备打印[idx=0,idxType=0x01,chnType=0x03]：[" + junk + "]\n",
         "error: PRN==>ReadHdrInfo读WFD头信息出错：[" + junk + "]\n"},
        {"render: not a recording",
         {"render", junk, "-o", out},
         1,
         "",
         "error: PRN==>ReadHdrInfo读WFD头信息出错：[" + junk + "]\n"},
        {"render into a missing folder",
         {"render", s.file, "-o", dir.file("none/out.prn")},
         1,
         "",
         "wfdprint render: " + dir.file("none/out.prn") + ": cannot create: No such file or directory\n"},
        {"render over the recording",
         {"render", s.file, "-o", s.file},
         2,
         "",
         "wfdprint render: " + s.file + " is the recording"},
        {"render without -o", {"render", s.file}, 2, "", "wfdprint render: -o OUT.prn is required"},
        {"print without a recording", {"print"}, 2, "", "wfdprint print: "},
    };
    // The recording's bytes are kept so the end can confirm that no failing case wrote over it.
    const std::string recording = ReadAll(s.file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliRun r = Cli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, c.out);
        // Only the start of standard error is compared, so system text after it may vary.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        // Each case checks both output paths, so a file left by one case also fails every later
        // case.
        EXPECT_FALSE(Exists(out));
        EXPECT_FALSE(Exists(junk + ".prn"));
    }
    EXPECT_TRUE(ReadAll(s.file) == recording);
}

TEST_F(CliTest, CtrlCStopsTheJobAndLeavesNothing) {
    // A 300 s recording keeps printing running long enough to be interrupted.
    Sample s(dir.file("F001.dat"), 300.0);
    const std::string out = dir.file("out.prn");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string leftover;  // the file that must not remain
    } cases[] = {
        {"print", {"print", s.file}, s.file + ".prn"},
        {"render", {"render", s.file, "-o", out}, out},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = JobFiles(fx.jobDir);
        // The loop takes cases by non-const reference because the arguments are edited in place.
        // data() supplies the mutable char pointers that argv needs, and they stay valid while the
        // strings live.
        c.args.insert(c.args.begin(), WFDPRINT_CLI);
        std::vector<char*> argv;
        for (auto& a : c.args) argv.push_back(a.data());
        // posix_spawn requires argv to end with a null pointer.
        argv.push_back(nullptr);
        const std::string log = dir.file("stop.out"), errLog = dir.file("stop.err");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Descriptors 1 and 2 are opened onto the log files, truncated, so an earlier case's
        // output cannot match the wait below.
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        // Once the waveforms are being printed, press Ctrl-C.
        const std::string seg = "PRN==>输出打印段【";
        // The program is polled until its log shows a segment being output, so the signal arrives
        // mid-printout.
        EXPECT_TRUE(wfdtest::WaitUntil([&] { return ReadAll(log).find(seg) != std::string::npos; }));
        ::kill(pid, SIGINT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The program must exit normally with code 1 after handling the signal, not be killed by
        // it.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string text = ReadAll(errLog);
        const std::string last =
            "error: PRN==>打印波形出错：" + s.file + "\nwfdprint " + c.name + ": stopped\n";
        // This guard keeps the tail substring below within bounds.
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
        EXPECT_FALSE(Exists(c.leftover));
        // An interrupted print must leave the job folder exactly as it was.
        EXPECT_EQ(JobFiles(fx.jobDir), before);
    }
}

TEST_F(CliTest, HelpTellsTheArguments) {
    for (const char* cmd : {"print", "render"}) {
        SCOPED_TRACE(cmd);
        CliRun r = Cli({cmd, "--help"});
        EXPECT_EQ(r.code, 0);
        // rfind with position 0 returns 0 only when the output starts with the usage line.
        EXPECT_EQ(r.out.rfind(std::string("Usage: wfdprint ") + cmd + " RECORDING", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--segments"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
