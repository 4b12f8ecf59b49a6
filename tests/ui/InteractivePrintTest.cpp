// The print manager's interactive request: the dialog on a real recording,
// then the task the worker receives.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <string>

#include "UiTestEnv.h"
#include "platform/Gbk.h"
#include "print/PrintTestSupport.h"
#include "support/RuntimeDir.h"
#include "support/TestSupport.h"
#include "ui/ChnlSelDlg.h"
#include "writer/RecordingWriter.h"

namespace {

// Registered at static initialisation, so this program has its private XDG_RUNTIME_DIR before any
// test starts.
static auto* const kRuntimeDir = ::testing::AddGlobalTestEnvironment(new wfdtest::PrivateRuntimeDir);

class InteractivePrint : public ::testing::Test {
protected:
    // Each test builds the station, writes a recording of it to station.wfd in the scratch
    // directory and installs the scripted print manager on the host window; a failure at any step
    // stops the test.
    void SetUp() override {
        wfdwriter::BuildStation(scf, 2);
        ASSERT_TRUE(wfdwriter::WriteRecording(scf, wfdwriter::DefaultSpec(scf, 0, 0.1), rec.c_str()));
        ASSERT_TRUE(prn.Install(host.hWnd()));
    }
    DWORD Unit1(const char* utf8) { return scf.FindUnit1(Utf8ToGbk(utf8).c_str()); }

    wfdtest::TempDir dir;
    // Declared after dir, so the directory exists when rec is initialised from it.
    std::string rec = dir.file("station.wfd");
    CSCFFile scf;
    wfdtest::TestHost host;
    wfdtest::ScriptedRODAVEvo prn;
};

// Starting the print with the line's name opens the dialog on that unit; the watcher picks segment
// 1, moves row 4 (line Ia) to the top and presses OK. The task then carries the segment, the file,
// the line's unit ID and the analog indexes with 8 first, and the host receives the ready message.
TEST_F(InteractivePrint, OkQueuesTheChosenChannels) {
    bool shown = false;
    wfdtest::ModalWatcher watch([&](QWidget* w) {
        auto* dlg = qobject_cast<CChnlSelDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        shown = true;
        // Started from the line: its bus voltages, its currents, its signals.
        dlg->findChild<QComboBox*>("4001")->setCurrentIndex(1);
        dlg->m_lstSel.setCurrentRow(4, QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(dlg->findChild<QPushButton*>("4007"), Qt::LeftButton);  // line Ia to the top
        QTest::mouseClick(dlg->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    prn.Print(rec.c_str(), Utf8ToGbk("线路1").c_str());
    ASSERT_TRUE(shown);
    // The job reaches the worker asynchronously, so the test waits until exactly one job has
    // arrived and the queue is empty.
    ASSERT_TRUE(wfdtest::WaitUntil([&] { return prn.Jobs().size() == 1 && prn.IsEmpty(); }));

    const RODAVEvoINFO task = prn.Jobs()[0];
    EXPECT_EQ(task.bKind, 1);
    EXPECT_EQ(task.bSegSel, 1);
    EXPECT_STREQ(task.szFile, rec.c_str());
    EXPECT_EQ(task.chn.ID, Unit1("线路1"));
    const WORD analog[] = {8, 0, 1, 2, 3, 9, 10, 11};
    ASSERT_EQ(task.chn.nAC, 8);
    EXPECT_EQ(0, std::memcmp(task.chn.wAC, analog, sizeof analog));
    const WORD digital[] = {0, 1, 2};
    ASSERT_EQ(task.chn.nDC, 3);
    EXPECT_EQ(0, std::memcmp(task.chn.wDC, digital, sizeof digital));
    EXPECT_TRUE(host.WaitFor(wfdtest::Msg(
        0,
        ("PRN==>准备打印[ID=" + std::to_string(Unit1("线路1")) + ",nAC=8,nDC=3]：[" + rec + "]").c_str())));
}

TEST_F(InteractivePrint, CancelQueuesAndSendsNothing) {
    bool shown = false;
    wfdtest::ModalWatcher watch([&](QWidget* w) {
        auto* dlg = qobject_cast<CChnlSelDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        shown = true;
        EXPECT_GT(dlg->m_lstAll.count(), 0);
        QTest::mouseClick(dlg->findChild<QPushButton*>("2"), Qt::LeftButton);
    });
    // Without a unit name the dialog still lists channels; Cancel leaves the queue empty, records
    // no job and sends the host no message.
    prn.Print(rec.c_str(), nullptr);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(prn.IsEmpty());
    EXPECT_TRUE(prn.Jobs().empty());
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(InteractivePrint, FileThatCannotBeOpened) {
    wfdtest::ModalWatcher watch([](QWidget* w) { w->close(); });
    prn.Print(dir.file("missing.wfd").c_str(), nullptr);
    // A file that cannot be opened never brings up the dialog.
    EXPECT_FALSE(watch.Fired());
    EXPECT_TRUE(prn.IsEmpty());
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(InteractivePrint, ConfigurationThatDoesNotReadShowsEmptyLists) {
    // The header is there, but what follows it is no configuration.
    std::string bytes = wfdtest::ReadAll(rec);
    std::memset(bytes.data() + 166, 'x', 400);
    wfdtest::WriteAll(rec, bytes);
    bool shown = false;
    wfdtest::ModalWatcher watch([&](QWidget* w) {
        auto* dlg = qobject_cast<CChnlSelDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        shown = true;
        EXPECT_EQ(dlg->m_lstAll.count(), 0);
        EXPECT_EQ(dlg->m_lstSel.count(), 0);
        QTest::mouseClick(dlg->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    prn.Print(rec.c_str(), Utf8ToGbk("线路1").c_str());
    ASSERT_TRUE(shown);
    // Confirming the empty choice is allowed.
    ASSERT_TRUE(wfdtest::WaitUntil([&] { return prn.Jobs().size() == 1 && prn.IsEmpty(); }));
    // Although the print was started for the line, the task carries unit ID 0 and no channels.
    EXPECT_EQ(prn.Jobs()[0].chn.ID, 0u);
    EXPECT_EQ(prn.Jobs()[0].chn.nAC, 0);
    EXPECT_EQ(prn.Jobs()[0].chn.nDC, 0);
}

}  // namespace
