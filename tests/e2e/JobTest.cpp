// The print job end to end: a sample recording through the print manager,
// the private scheduler and the virtual LQ-300.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "JobFixture.h"
#include "support/EscpDecoder.h"
#include "support/PrinterSandbox.h"

using namespace jobtest;
using wfdtest::DecodeEscp;
using wfdtest::JobFiles;
using wfdtest::ReadAll;
using wfdtest::TempDir;

namespace {

class JobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "UTC-8", 1);
        tzset();
    }
    void SetUp() override {
        ASSERT_TRUE(wfdtest::LoadPrinterFixture(fx));
        ASSERT_TRUE(m.Install(host.hWnd()));
    }

    // The job file the printer received during `run`, or "" with a failure
    // when there is not exactly one.
    template <class F>
    std::string Received(F run) {
        auto before = JobFiles(fx.jobDir);
        run();
        auto after = JobFiles(fx.jobDir);
        if (after.size() != before.size() + 1) {
            ADD_FAILURE() << "jobs before " << before.size() << ", after " << after.size();
            return {};
        }
        return ReadAll(fx.jobDir + "/" + after.back());
    }

    wfdtest::PrinterFixture fx;
    TempDir dir;
    wfdtest::TestHost host;
    JobManager m;
};

// Ruler bands ("单位：ms ") and the bands after each, per segment.
std::vector<int> BandsPerSegment(const wfdtest::EscpDecoded& d) {
    std::vector<int> v;
    const std::string ruler = Utf8ToGbk("单位：ms ");
    for (const auto& l : d.lines) {
        auto t = l.TextRuns();
        if (!t.empty() && t[0]->text == ruler) {
            v.push_back(0);
            continue;
        }
        if (!v.empty()) v.back() += static_cast<int>(l.Images().size());
    }
    return v;
}

TEST_F(JobTest, PrintsTheRecordingAndLeavesNothing) {
    Sample s(dir.file("F001.dat"), 2.0);
    const std::string prn = s.file + ".prn";
    // The private folder the job uses when the output's name is taken.
    const std::string tmp = dir.file("tmp");
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    struct Case {
        const char* name;
        BYTE segSel;
        int segments;
        bool userFile;  // a file of the output's name is there before
    } cases[] = {
        {"ABCD", 0, 1, true}, {"ABC", 1, 1, false}, {"AB", 2, 1, true}, {"no segment choice", 3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of the output's name is never the job's to overwrite or delete.
        if (c.userFile) wfdtest::WriteAll(prn, "the user's file");
        std::vector<StatusMsg> msgs;
        std::string job = Received([&] { msgs = RunJob(m, host, s, c.segSel); });
        const DWORD frames = s.Frames(c.segSel);
        std::vector<StatusMsg> want = {Prepare(s, s.file),
                                       Text(0, "PRN==>打印段数目【%s】【n=%d】", s.file.c_str(), c.segments)};
        if (c.segments)
            want.push_back(Text(0, "PRN==>输出打印段【%s】【i=0,spt=0, ept=%u】", s.file.c_str(), frames));
        want.push_back(Text(0, "PRN==>打印完成：[%s]", s.file.c_str()));
        EXPECT_EQ(msgs, want);
        if (c.userFile) {
            EXPECT_EQ(ReadAll(prn), "the user's file");
            ::unlink(prn.c_str());
        }
        EXPECT_FALSE(Exists(prn));
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the private folder stayed";

        // The printer got exactly the printout the job writes for this task.
        RODAVEvoINFO task = s.Task(c.segSel);
        std::string render = dir.file("render.prn");
        int stage = -1;
        ASSERT_EQ(RenderTask(task, render, &stage), 1);
        EXPECT_EQ(stage, kRenderWritten);
        EXPECT_TRUE(job == ReadAll(render))
            << "job " << job.size() << " bytes, render " << ReadAll(render).size();
        EXPECT_TRUE(job == RenderTaskInMemory(task)) << "the render into memory differs";

        auto d = DecodeEscp(job);
        ASSERT_TRUE(d.ok()) << d.error;
        std::vector<int> bands;
        if (c.segments) bands.push_back(static_cast<int>(frames * 2 / 24 + 1));
        EXPECT_EQ(BandsPerSegment(d), bands);
        // The report stands between the print time and the channel lists.
        int printTime = -1, report = -1, lists = -1;
        for (int i = 0; i < static_cast<int>(d.lines.size()); ++i) {
            std::string t = d.lines[i].Text();
            if (t.rfind(Utf8ToGbk("打印时间：2026年12月12日16时30分05秒"), 0) == 0) printTime = i;
            if (report < 0 && d.lines[i].controls == std::vector<std::string>{"ESC @", "FS &"}) report = i;
            if (t == Utf8ToGbk("模拟量通道：")) lists = i;
        }
        EXPECT_GT(printTime, 0);
        EXPECT_EQ(report, printTime + 2);
        EXPECT_GT(lists, report + 2);
        EXPECT_EQ(d.lines[report].Text() + "\r\n",
                  ReadAll(wfdwriter::ReportPath(s.file)).substr(0, d.lines[report].Text().size() + 2));
    }
    ::unsetenv("TMPDIR");
}

TEST_F(JobTest, SingleStreamRecordingPrintsAsItRenders) {
    Sample s(dir.file("F003.dat"), 1.0, 3);
    std::vector<StatusMsg> msgs;
    std::string job = Received([&] { msgs = RunJob(m, host, s, 1); });
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[1], Text(0, "PRN==>打印段数目【%s】【n=%d】", s.file.c_str(), 1));
    EXPECT_EQ(msgs[3], Text(0, "PRN==>打印完成：[%s]", s.file.c_str()));
    RODAVEvoINFO task = s.Task(1);
    std::string render = dir.file("render.prn");
    ASSERT_EQ(RenderTask(task, render), 1);
    EXPECT_TRUE(job == ReadAll(render));
    auto d = DecodeEscp(job);
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(BandsPerSegment(d).size(), 1u);
}

TEST_F(JobTest, FailuresSendTheirTextAndLeaveNothing) {
    Sample s(dir.file("F001.dat"), 1.0);
    const std::string prn = s.file + ".prn";

    // Not a recording: the reader says why, nothing is created.
    std::string junk = dir.file("junk.dat");
    wfdtest::WriteAll(junk, "0123456789");
    auto before = JobFiles(fx.jobDir);
    EXPECT_EQ(RunJob(m, host, s, 0, junk),
              (std::vector<StatusMsg>{Prepare(s, junk),
                                      Text(2, "PRN==>ReadHdrInfo读WFD头信息出错：[%s]", junk.c_str())}));
    EXPECT_FALSE(Exists(junk + ".prn"));

    // The output cannot be created: a directory holds its name, and no
    // private folder can be made instead. The directory stays.
    ASSERT_EQ(::mkdir(prn.c_str(), 0755), 0);
    ::setenv("TMPDIR", dir.file("none").c_str(), 1);
    EXPECT_EQ(RunJob(m, host, s, 0),
              (std::vector<StatusMsg>{Prepare(s, s.file),
                                      Text(2, "PRN==>创建打印机文件出错：%s", s.file.c_str())}));
    ::unsetenv("TMPDIR");
    ASSERT_EQ(::rmdir(prn.c_str()), 0);

    // A write to the output fails part way (the file size limit): the
    // truncated printout is neither spooled nor reported as done.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto msgs = RunJob(m, host, s, 0);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs.back(), Text(2, "PRN==>创建打印机文件出错：%s", s.file.c_str()));
    EXPECT_FALSE(Exists(prn));

    EXPECT_EQ(JobFiles(fx.jobDir), before);

    // The next task prints normally.
    std::string job = Received(
        [&] { EXPECT_EQ(RunJob(m, host, s, 2).back(), Text(0, "PRN==>打印完成：[%s]", s.file.c_str())); });
    EXPECT_FALSE(job.empty());
    EXPECT_FALSE(Exists(prn));
}

TEST_F(JobTest, FolderWithoutWriteAccess) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    std::string folder = dir.file("ro");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    Sample s(folder + "/F001.dat", 1.0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    auto msgs = RunJob(m, host, s, 0);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(msgs, (std::vector<StatusMsg>{Prepare(s, s.file),
                                            Text(2, "PRN==>创建打印机文件出错：%s", s.file.c_str())}));
}

TEST_F(JobTest, StopDuringTheWaveformsThenTheNextTaskPrints) {
    // Long enough that its bands take many scheduling slices however fast
    // they are drawn: the requests below must meet a band, not the gaps.
    Sample s(dir.file("F001.dat"), 900.0);
    auto before = JobFiles(fx.jobDir);
    // Once the segments begin, ask for a stop again and again until the job
    // has ended: each segment clears a request that came before its bands.
    const StatusMsg count = Text(0, "PRN==>打印段数目【%s】【n=%d】", s.file.c_str(), 1);
    m.Print(s.file.c_str(), &s.chn, 0);
    ASSERT_TRUE(host.WaitFor(count) || m.IsEmpty());
    while (!m.IsEmpty()) {
        m.StopCur();
        std::this_thread::yield();
    }
    auto msgs = host.Messages();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs.back(), Text(2, "PRN==>打印波形出错：%s", s.file.c_str()));
    EXPECT_EQ(JobFiles(fx.jobDir), before);
    EXPECT_FALSE(Exists(s.file + ".prn"));

    std::string job = Received(
        [&] { EXPECT_EQ(RunJob(m, host, s, 2).back(), Text(0, "PRN==>打印完成：[%s]", s.file.c_str())); });
    EXPECT_FALSE(job.empty());
}

}  // namespace
