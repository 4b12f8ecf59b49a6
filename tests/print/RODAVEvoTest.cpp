/*
 * These tests drive CRODAVEvo through ScriptedRODAVEvo and TestHost. They check the GBK status
 * texts and their codes and the order of messages. They also cover first-in-first-out printing,
 * busy-file checks within and across processes, and the cutting of long names and texts. Most of
 * the rest is the worker's life: Install, StopCur, StopAll, and a worker given up after the stop
 * limit. In the fixture, `prn` is declared after `host`, so the manager's destructor (StopAll)
 * runs while the window still exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PrintTestSupport.h"
#include "platform/Gbk.h"
#include "print/RODAVEvo.h"
#include "support/ChildProcess.h"
#include "support/RuntimeDir.h"

using wfdtest::Gate;
using wfdtest::Msg;
using wfdtest::ScriptedRODAVEvo;
using wfdtest::StatusMsg;
using wfdtest::TestHost;
using wfdtest::WaitUntil;

namespace {

// gtest takes ownership of the environment and sets it up before any test runs.
const auto* const kRuntimeDir = ::testing::AddGlobalTestEnvironment(new wfdtest::PrivateRuntimeDir);

// The counts are the vector sizes narrowed to WORD; the channels are copied into the record's
// fixed wAC and wDC arrays.
RODAVEvoCHN Channels(DWORD id, std::vector<WORD> ac, std::vector<WORD> dc) {
    RODAVEvoCHN c{};
    c.ID = id;
    c.nAC = static_cast<WORD>(ac.size());
    c.nDC = static_cast<WORD>(dc.size());
    std::copy(ac.begin(), ac.end(), c.wAC);
    std::copy(dc.begin(), dc.end(), c.wDC);
    return c;
}

// ID 7 with two AC and three DC channels is what Prepare's text "[ID=7,nAC=2,nDC=3]" spells out,
// so channel tasks that expect Prepare must use kChn.
const RODAVEvoCHN kChn = Channels(7, {1, 2}, {3, 4, 5});

// These builders match the texts checked in PrintMessages: code 0 for progress, code 2 for errors.
StatusMsg Prepare(const std::string& file) {
    return Msg(0, ("PRN==>准备打印[ID=7,nAC=2,nDC=3]：[" + file + "]").c_str());
}
StatusMsg NoWorker(const std::string& file) {
    return Msg(2, ("PRN==>没有打印线程：[" + file + "]").c_str());
}
StatusMsg Busy(const std::string& file) {
    return Msg(0, ("PRN==>任务中正在打印该文件：[" + file + "]").c_str());
}
StatusMsg Done(const std::string& file) {
    return Msg(0, ("PRN==>打印完成：[" + file + "]").c_str());
}

// A manager on a test host window.
class RODAVEvoTest : public ::testing::Test {
protected:
    // Installs the worker and queues `file`, whose job then waits at the gate.
    void PrintHeld(const std::string& file) {
        // holdFile must be set before Install, since the scripted fields are read by the worker
        // once it starts.
        prn.holdFile = file;
        ASSERT_EQ(prn.Install(host.hWnd()), 1);
        prn.Print(file.c_str(), &kChn, 0);
        // Waiting for the entry makes sure the held task is in progress, not waiting, before the
        // test queues more.
        prn.gate->WaitEntered(1);
    }
    // Waits until `n` jobs have run and nothing is queued.
    bool WaitJobs(size_t n) {
        // True once `n` tasks have reached the job and IsEmpty reports nothing waiting or
        // printing.
        return WaitUntil([&] { return prn.JobFiles().size() == n && prn.IsEmpty(); });
    }

    TestHost host;
    ScriptedRODAVEvo prn;
};

}  // namespace

TEST(PrintMessages, EveryTextIsGbkWithItsCode) {
    const struct {
        const char* name;
        const PrnStatusText& entry;
        WORD code;
        const char* utf8;
    } cases[] = {
        {"prepare, channels", prnmsg::kPrepareChannels, 0, "PRN==>准备打印[ID=%d,nAC=%d,nDC=%d]：[%s]"},
        {"prepare, selector", prnmsg::kPrepareSelector, 0,
         "PRN==>准备打印[idx=%d,idxType=0x%02X,chnType=0x%02X]：[%s]"},
        {"no worker", prnmsg::kNoWorker, 2, "PRN==>没有打印线程：[%s]"},
        {"being printed", prnmsg::kBeingPrinted, 0, "PRN==>任务中正在打印该文件：[%s]"},
        {"no task memory", prnmsg::kNoTaskMemory, 2, "PRN==>分配[WFDPRNINFO]内存出错：[%s]"},
        {"done", prnmsg::kDone, 0, "PRN==>打印完成：[%s]"},
        {"no printer", prnmsg::kNoPrinter, 2, "PRN==>没有找到适用的打印机：%s"},
        {"output file", prnmsg::kCreateOutFile, 2, "PRN==>创建打印机文件出错：%s"},
        {"header", prnmsg::kHeadFailed, 2, "PRN==>打印表头出错：%s"},
        {"segment count", prnmsg::kSegCount, 0, "PRN==>打印段数目【%s】【n=%d】"},
        {"segment", prnmsg::kSegOut, 0, "PRN==>输出打印段【%s】【i=%d,spt=%d, ept=%d】"},
        {"waveform", prnmsg::kWaveFailed, 2, "PRN==>打印波形出错：%s"},
        {"spooler", prnmsg::kSpoolFailed, 2, "PRN==>数据不能输送到打印机：%s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.entry.code, c.code);
        // The GBK bytes are compared after conversion, so a character missing from GBK would not
        // round-trip and the check would fail.
        EXPECT_EQ(GbkToUtf8(c.entry.text.str()), c.utf8);  // every character exists in GBK
        // rfind at position 0 is a prefix test.
        EXPECT_EQ(c.entry.text.str().rfind("PRN==>", 0), 0u);
    }
}

TEST_F(RODAVEvoTest, SendsEachTextWithItsCodeInOrder) {
    prn.holdFile = "/r/故障.wfd";

    // Before Install there is no window: no message is recorded and the task is not kept.
    prn.Print("/r/early.wfd", &kChn, 0);  // no window yet: nobody hears it
    EXPECT_TRUE(prn.IsEmpty());
    EXPECT_EQ(prn.Install(host.hWnd()), 1);
    // The third argument lands in bSegSel, as the memcmp below checks.
    prn.Print("/r/故障.wfd", &kChn, 1);
    prn.gate->WaitEntered(1);
    // The same file while its job is held gets its prepare text and then the busy text, and is not
    // queued.
    prn.Print("/r/故障.wfd", 5, 2, 0x03);
    // 0xFFFFFFFF prints as -1 because the text formats idx with %d.
    prn.Print("/r/sel.wfd", 0xFFFFFFFF, 1, 0xA1);
    // A null file or null channels send nothing and queue nothing, as the expected list shows.
    prn.Print(nullptr, &kChn, 0);  // nothing to name: nothing happens
    prn.Print("/r/x.wfd", nullptr, 0);
    prn.Print(nullptr, 1, 1, 1);
    prn.gate->Open();
    ASSERT_TRUE(host.WaitFor(Done("/r/sel.wfd")));
    prn.StopAll();
    // After StopAll a task gets its prepare text and then the no-worker error with code 2.
    prn.Print("/r/late.wfd", &kChn, 2);

    const std::vector<StatusMsg> expected = {
        Prepare("/r/故障.wfd"), Msg(0, "PRN==>准备打印[idx=5,idxType=0x02,chnType=0x03]：[/r/故障.wfd]"),
        Busy("/r/故障.wfd"),    Msg(0, "PRN==>准备打印[idx=-1,idxType=0x01,chnType=0xA1]：[/r/sel.wfd]"),
        Done("/r/故障.wfd"),    Done("/r/sel.wfd"),
        Prepare("/r/late.wfd"), NoWorker("/r/late.wfd"),
    };
    EXPECT_EQ(host.Messages(), expected);

    // The records as queued: zero-filled, the caller's bytes kept in szFile.
    const auto jobs = prn.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    RODAVEvoINFO kind1{};
    kind1.bKind = 1;
    kind1.bSegSel = 1;
    std::strcpy(kind1.szFile, "/r/故障.wfd");
    kind1.chn = kChn;
    EXPECT_EQ(std::memcmp(&jobs[0], &kind1, sizeof kind1), 0);
    RODAVEvoINFO kind0{};
    kind0.bKind = 0;
    std::strcpy(kind0.szFile, "/r/sel.wfd");
    kind0.idx = 0xFFFFFFFF;
    kind0.idxType = 1;
    kind0.chnType = 0xA1;
    EXPECT_EQ(std::memcmp(&jobs[1], &kind0, sizeof kind0), 0);
}

TEST_F(RODAVEvoTest, NothingReachesADestroyedWindow) {
    prn.Install(host.hWnd());
    // Close destroys the window, so the print below proceeds but no message is recorded.
    host.Close();
    prn.Print("/r/a.wfd", &kChn, 0);  // printed all the same
    EXPECT_TRUE(WaitJobs(1));
    prn.StopAll();
    EXPECT_TRUE(host.Messages().empty());
}

// "/r/2.wfd" fails, so it gets no done message, yet "/r/3.wfd" still prints after it.
TEST_F(RODAVEvoTest, PrintsFirstInFirstOutAndGoesOnAfterAFailure) {
    prn.failFiles = {"/r/2.wfd"};
    PrintHeld("/r/0.wfd");
    for (const char* f : {"/r/1.wfd", "/r/2.wfd", "/r/3.wfd"}) prn.Print(f, &kChn, 0);
    prn.gate->Open();
    ASSERT_TRUE(host.WaitFor(Done("/r/3.wfd")));

    EXPECT_EQ(prn.JobFiles(), (std::vector<std::string>{"/r/0.wfd", "/r/1.wfd", "/r/2.wfd", "/r/3.wfd"}));
    const std::vector<StatusMsg> expected = {
        Prepare("/r/0.wfd"), Prepare("/r/1.wfd"), Prepare("/r/2.wfd"), Prepare("/r/3.wfd"),
        Done("/r/0.wfd"),    Done("/r/1.wfd"),    Done("/r/3.wfd"),
    };
    EXPECT_EQ(host.Messages(), expected);
}

// Only the file in progress counts as busy; two waiting tasks for one other file are both kept.
TEST_F(RODAVEvoTest, WaitingTasksForOneFileAreAllKept) {
    PrintHeld("/r/h.wfd");
    prn.Print("/r/x.wfd", &kChn, 0);
    prn.Print("/r/x.wfd", &kChn, 0);
    prn.gate->Open();
    EXPECT_TRUE(WaitJobs(3));
    EXPECT_EQ(prn.JobFiles(), (std::vector<std::string>{"/r/h.wfd", "/r/x.wfd", "/r/x.wfd"}));
}

TEST_F(RODAVEvoTest, FilePrintedByAnotherProcessIsNotQueued) {
    const std::string file = "/r/remote.wfd";
    prn.Install(host.hWnd());
    {
        // While the child reports "held 0", the file counts as being printed elsewhere: Print
        // sends the busy text and queues nothing.
        wfdtest::ChildProcess printer(WFD_MUTEX_HOLDER, {file});
        ASSERT_EQ(printer.ReadLine(), "held 0");
        prn.Print(file.c_str(), &kChn, 0);
        EXPECT_TRUE(prn.IsEmpty());
        EXPECT_EQ(printer.Finish(), 0);
    }
    prn.Print(file.c_str(), &kChn, 0);
    ASSERT_TRUE(host.WaitFor(Done(file)));
    const std::vector<StatusMsg> expected = {Prepare(file), Busy(file), Prepare(file), Done(file)};
    EXPECT_EQ(host.Messages(), expected);
}

// The name is 300 bytes and the task keeps its first 259. The busy check compares whole names, so
// a second full name is queued beside the cut one held, while the cut name itself is busy.
TEST_F(RODAVEvoTest, LongNameIsCutInTheTaskButCheckedWhole) {
    const std::string full = "/r/" + std::string(297, 'n');
    const std::string cut = full.substr(0, 259);
    prn.holdFile = cut;
    ASSERT_EQ(prn.Install(host.hWnd()), 1);
    prn.Print(full.c_str(), &kChn, 0);
    prn.gate->WaitEntered(1);
    // The worker holds the cut name, the check asks for the name given.
    prn.Print(cut.c_str(), &kChn, 0);
    prn.Print(full.c_str(), &kChn, 0);
    prn.gate->Open();
    EXPECT_TRUE(WaitJobs(2));
    EXPECT_EQ(prn.JobFiles(), (std::vector<std::string>{cut, cut}));
    ASSERT_TRUE(host.WaitFor(Done(cut)));
    const auto msgs = host.Messages();
    // Four queueing messages are followed by at least one done message for the cut name.
    ASSERT_GE(msgs.size(), 5u);
    const std::vector<StatusMsg> queueing(msgs.begin(), msgs.begin() + 4);
    EXPECT_EQ(queueing, (std::vector<StatusMsg>{Prepare(full), Prepare(cut), Busy(cut), Prepare(full)}));
}

// StopAll first, so the second message is the no-worker error. The name is 3 + 6000 GBK bytes, and
// both texts must come out below 4352 and above 4000 bytes.
TEST_F(RODAVEvoTest, OverlongTextIsCutAtACharacterBoundary) {
    prn.Install(host.hWnd());
    prn.StopAll();
    std::string file = "/r/";
    for (int i = 0; i < 3000; ++i) file += "录";  // two bytes each in GBK
    prn.Print(file.c_str(), &kChn, 0);
    const auto msgs = host.Messages();
    ASSERT_EQ(msgs.size(), 2u);
    for (const auto& m : msgs) {
        EXPECT_LT(m.text.size(), 4352u);
        EXPECT_GT(m.text.size(), 4000u);
        const std::string full = GbkToUtf8(m.code == 0 ? Prepare(file).text : NoWorker(file).text);
        // Checking for a prefix after the GBK-to-UTF-8 conversion shows that no two-byte character
        // was split.
        EXPECT_EQ(full.rfind(GbkToUtf8(m.text), 0), 0u) << "not a whole-character prefix";
    }
}

TEST_F(RODAVEvoTest, StopAllEndsAnIdleWorkerAndInstallStartsAnother) {
    prn.StopAll();  // no worker: nothing to do
    ASSERT_EQ(prn.Install(host.hWnd()), 1);
    // A second Install keeps the running worker and still returns 1.
    EXPECT_EQ(prn.Install(host.hWnd()), 1);  // still the one worker
    EXPECT_EQ(ScriptedRODAVEvo::RunningWorkers(), 1);
    prn.StopAll();
    // RunningWorkers is static, so it counts workers of every manager, including given-up ones.
    EXPECT_EQ(ScriptedRODAVEvo::RunningWorkers(), 0);  // it ended; it was not given up
    prn.Print("/r/a.wfd", &kChn, 0);
    prn.StopAll();
    ASSERT_EQ(prn.Install(host.hWnd()), 1);
    prn.Print("/r/b.wfd", &kChn, 0);
    ASSERT_TRUE(host.WaitFor(Done("/r/b.wfd")));
    const std::vector<StatusMsg> expected = {Prepare("/r/a.wfd"), NoWorker("/r/a.wfd"), Prepare("/r/b.wfd"),
                                             Done("/r/b.wfd")};
    EXPECT_EQ(host.Messages(), expected);
}

TEST_F(RODAVEvoTest, StopAllEndsTheJobInProgressAndKeepsWaitingTasks) {
    PrintHeld("/r/long.wfd");
    prn.Print("/r/next.wfd", &kChn, 0);
    // The held job sees its stop event and returns, so the waiting task is kept for the next
    // worker.
    prn.StopAll();  // the held job honours the stop
    EXPECT_EQ(ScriptedRODAVEvo::RunningWorkers(), 0);
    EXPECT_FALSE(prn.IsEmpty());  // next.wfd waits
    prn.Install(host.hWnd());     // the new worker finds it at once
    ASSERT_TRUE(host.WaitFor(Done("/r/next.wfd")));
    EXPECT_EQ(prn.JobFiles(), (std::vector<std::string>{"/r/long.wfd", "/r/next.wfd"}));
}

TEST_F(RODAVEvoTest, StopCurEndsOnlyTheJobInProgress) {
    PrintHeld("/r/long.wfd");
    prn.Print("/r/next.wfd", &kChn, 0);
    // The held job returns 0 on the stop, so "/r/long.wfd" gets no done message, and the worker
    // goes on with "/r/next.wfd".
    prn.StopCur();
    ASSERT_TRUE(host.WaitFor(Done("/r/next.wfd")));
    const std::vector<StatusMsg> expected = {Prepare("/r/long.wfd"), Prepare("/r/next.wfd"),
                                             Done("/r/next.wfd")};
    EXPECT_EQ(host.Messages(), expected);
}

TEST(RODAVEvo, GivesUpAWorkerThatIgnoresTheStopAndOutlivesTheManagerSafely) {
    TestHost host;
    auto prn = std::make_unique<ScriptedRODAVEvo>();
    // The gate is copied out so it outlives the manager reset below.
    auto gate = prn->gate;
    prn->holdFile = "/r/stuck.wfd";
    prn->holdHonoursStop = false;
    // A short stop limit makes StopAll give up the worker whose job ignores the stop.
    prn->SetStopLimit(50);
    prn->Install(host.hWnd());
    prn->Print("/r/stuck.wfd", &kChn, 0);
    gate->WaitEntered(1);
    prn->Print("/r/next.wfd", &kChn, 0);

    prn->StopAll();  // returns after the limit, the job still running
    EXPECT_EQ(ScriptedRODAVEvo::RunningWorkers(), 1);
    EXPECT_FALSE(prn->IsEmpty());  // next.wfd still waits; stuck.wfd left with its worker
    // With no worker running, this task gets the no-worker error and is not kept.
    prn->Print("/r/x.wfd", &kChn, 0);
    prn->Install(host.hWnd());  // a new worker, beside the one given up
    ASSERT_TRUE(host.WaitFor(Done("/r/next.wfd")));
    // The manager is destroyed while the given-up job is still inside Pass; opening the gate
    // afterwards shows that job ends on its own.
    prn.reset();

    gate->Open();
    EXPECT_TRUE(WaitUntil([] { return ScriptedRODAVEvo::RunningWorkers() == 0; }));
    EXPECT_TRUE(gate->SawAbandoned());
    const std::vector<StatusMsg> expected = {Prepare("/r/stuck.wfd"), Prepare("/r/next.wfd"),
                                             Prepare("/r/x.wfd"), NoWorker("/r/x.wfd"), Done("/r/next.wfd")};
    EXPECT_EQ(host.Messages(), expected);
}

TEST(RODAVEvo, AStopAfterAWorkerWasGivenUpReachesTheNewJobOnly) {
    // The given-up job wakes up later and looks for a stop request, as a
    // reader does after a slow read; the new worker's job looks after it.
    struct Steps {
        // -1 means not looked yet; 1 means the stop event was signalled when the job woke.
        Gate stuck, next;  // opened by the test
        std::atomic<int> entered{0};
        std::atomic<int> stuckSawStop{-1}, nextSawStop{-1};
    };
    auto steps = std::make_shared<Steps>();
    TestHost host;
    ScriptedRODAVEvo prn;
    prn.SetStopLimit(50);
    prn.job = [steps](const RODAVEvoINFO& t, CEvent& stop) {
        const bool stuck = std::string(t.szFile) == "/r/stuck.wfd";
        ++steps->entered;
        (stuck ? steps->stuck : steps->next).Pass(nullptr);
        (stuck ? steps->stuckSawStop : steps->nextSawStop) = stop.Lock(0) ? 1 : 0;
        return 0;
    };
    prn.Install(host.hWnd());
    prn.Print("/r/stuck.wfd", &kChn, 0);
    ASSERT_TRUE(WaitUntil([&] { return steps->entered == 1; }));
    // The given-up job keeps its own signalled stop event; the new worker gets a fresh one.
    prn.StopAll();  // gives the stuck job up
    prn.Install(host.hWnd());
    prn.Print("/r/next.wfd", &kChn, 0);
    ASSERT_TRUE(WaitUntil([&] { return steps->entered == 2; }));

    prn.StopCur();  // meant for next.wfd
    steps->stuck.Open();
    ASSERT_TRUE(WaitUntil([&] { return steps->stuckSawStop >= 0; }));
    steps->next.Open();
    ASSERT_TRUE(WaitUntil([&] { return steps->nextSawStop >= 0; }));
    // Both saw 1: StopCur reached the new job, and the old one still saw the StopAll that gave it
    // up.
    EXPECT_EQ(steps->stuckSawStop, 1);  // the StopAll that gave it up, still its own
    EXPECT_EQ(steps->nextSawStop, 1);
    prn.StopAll();
    EXPECT_TRUE(WaitUntil([] { return ScriptedRODAVEvo::RunningWorkers() == 0; }));
}

TEST(RODAVEvo, StopAllFromAHandlerOnTheWorkerThreadDoesNotWaitForItself) {
    auto host = std::make_unique<TestHost>();
    auto prn = std::make_unique<ScriptedRODAVEvo>();
    // With an unbounded limit, a StopAll that waited for its own thread would never return.
    prn->SetStopLimit(INFINITE);  // a wait for itself would never end
    ScriptedRODAVEvo* p = prn.get();
    host->onMessage = [p](const StatusMsg& m) {
        if (m == Done("/r/a.wfd")) p->StopAll();
    };
    prn->Install(host->hWnd());
    prn->Print("/r/a.wfd", &kChn, 0);
    // On failure both objects are leaked on purpose, because their destructors would wait for the
    // stuck worker.
    if (!WaitUntil([] { return ScriptedRODAVEvo::RunningWorkers() == 0; })) {
        // Its worker is stuck in the handler: destroying either would hang.
        prn.release();
        host.release();
        FAIL() << "the worker did not end";
    }
    prn->Print("/r/b.wfd", &kChn, 0);
    EXPECT_EQ(host->Messages().back(), NoWorker("/r/b.wfd"));
    // The stop on the worker thread ended it and left nothing queued, so "/r/b.wfd" gets the
    // no-worker error.
    EXPECT_TRUE(prn->IsEmpty());  // the task went with the worker
}

TEST_F(RODAVEvoTest, IsEmptyAndClearLeaveTheTaskInProgressToTheWorker) {
    PrintHeld("/r/a.wfd");
    // IsEmpty counts the task being printed, not only waiting ones.
    EXPECT_FALSE(prn.IsEmpty());  // the last task, still printing
    prn.Print("/r/b.wfd", &kChn, 0);
    prn.Print("/r/c.wfd", &kChn, 0);
    // Clear drops "/r/b.wfd" and "/r/c.wfd" but leaves the held "/r/a.wfd" to its worker.
    prn.Clear();
    EXPECT_FALSE(prn.IsEmpty());
    prn.Print("/r/d.wfd", &kChn, 0);
    prn.gate->Open();
    ASSERT_TRUE(host.WaitFor(Done("/r/d.wfd")));
    prn.StopAll();
    EXPECT_TRUE(prn.IsEmpty());
    EXPECT_EQ(prn.JobFiles(), (std::vector<std::string>{"/r/a.wfd", "/r/d.wfd"}));
}
