// The channel dialog on real widgets (offscreen platform).
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "UiTestEnv.h"
#include "platform/Gbk.h"
#include "scf/SCFFile.h"
#include "ui/ChnlSelDlg.h"
#include "ui/UiFont.h"
#include "writer/RecordingWriter.h"

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QStringList Texts(const QListWidget& l) {
    QStringList out;
    for (int i = 0; i < l.count(); ++i) out << l.item(i)->text();
    return out;
}

// Each item's UserRole value: the channel index for analog items and 1000 plus the index for
// digital ones, as ItemsAndThePreviousChoice shows (A1 → 0, D1 → 1000).
std::vector<unsigned> Values(const QListWidget& l) {
    std::vector<unsigned> out;
    for (int i = 0; i < l.count(); ++i) out.push_back(l.item(i)->data(Qt::UserRole).toUInt());
    return out;
}

// The numbers in front of the item texts.
std::vector<int> Numbers(const QListWidget& l) {
    std::vector<int> out;
    // The dialog right-aligns the number in four characters before ": ", so the first four
    // characters, trimmed, give it: "   6: A6" → 6, "1001: D1" → 1001.
    for (const QString& t : Texts(l)) out.push_back(t.left(4).trimmed().toInt());
    return out;
}

// `nA` analog and `nD` digital channels in use, named A1.. and D1...
void PlainConfig(CSCFFile& scf, int nA, int nD) {
    // Empty() first so nothing of an earlier configuration survives. Board counts are rounded up
    // to whole boards of 16 analog and 32 digital channels: 17 analog gives 2, 33 digital gives 2,
    // 0 gives 0.
    scf.Empty();
    scf.SetDSPCount(static_cast<BYTE>((nA + 15) / 16), static_cast<BYTE>((nD + 31) / 32));
    scf.SetChnlCount(static_cast<WORD>(nA), static_cast<WORD>(nD));
    for (int i = 0; i < nA + nD; ++i) {
        CHNL_STRUCT c{};
        c.bUsed = 1;
        const bool dig = i >= nA;
        // Analog and digital names count separately from 1: with nA 2 and nD 1 the loop makes A1,
        // A2 and D1, the last stored as digital record 0.
        ScfSetText(c.szName, ((dig ? "D" : "A") + std::to_string(dig ? i - nA + 1 : i + 1)).c_str());
        dig ? scf.SetDChnl(i - nA, &c) : scf.SetAChnl(i, &c);
    }
}

class ChnlSelDlg : public ::testing::Test {
protected:
    ChnlSelDlg() {
        // The block starts zeroed with a file path at offset 2, and chn is filled with 0xEE bytes
        // so a test can tell whether the dialog wrote to it (nAC reads 0xEEEE when untouched).
        choice.fill(0);
        std::memcpy(choice.data() + 2, "/data/x.wfd", 11);
        std::memset(&chn, 0xEE, sizeof chn);
    }
    // The previous choice in the block.
    void Choose(const std::vector<BYTE>& analog, const std::vector<BYTE>& digital) {
        // Layout as these tests use it: byte 271 analog count, 273 digital count, and from 275 the
        // analog indexes directly followed by the digital ones; bytes 272 and 274 are left alone.
        // Choose({9, 0, 11}, {2, 0}) writes 3 at 271, 2 at 273 and 9 0 11 2 0 at 275..279.
        choice[271] = static_cast<BYTE>(analog.size());
        choice[273] = static_cast<BYTE>(digital.size());
        std::copy(analog.begin(), analog.end(), choice.begin() + 275);
        std::copy(digital.begin(), digital.end(), choice.begin() + 275 + analog.size());
    }
    void Open(DWORD unit = 0) {
        // The dialog reads its input and writes its result through these pointers, so they must be
        // set before show().
        dlg.m_pSCF = &scf;
        dlg.m_pChoice = choice.data();
        dlg.m_pChn = &chn;
        dlg.m_dwUnitID = unit;
        dlg.show();
    }
    void Click(int id) {
        // Buttons are found by their control ID, which the dialog uses as the object name.
        auto* b = dlg.findChild<QPushButton*>(QString::number(id));
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Presses OK; returns the text of the message box it brought up, if any.
    static QString PressOK(CChnlSelDlg& d) {
        QString shown;
        // The watcher handles each modal widget OK brings up: it keeps a message box's text,
        // checks that the box is an untitled information box with only OK, and closes every widget
        // so the click returns.
        wfdtest::ModalWatcher watch([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                shown = box->text();
                EXPECT_EQ(box->windowTitle(), "");
                EXPECT_EQ(box->icon(), QMessageBox::Information);
                EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            }
            w->close();
        });
        QTest::mouseClick(d.findChild<QPushButton*>("1"), Qt::LeftButton);
        return shown;
    }
    // Unit names are stored in GBK, so the UTF-8 test names are converted before the lookup; 0
    // means not found.
    DWORD Unit1(const char* utf8) { return scf.FindUnit1(Utf8ToGbk(utf8).c_str()); }
    DWORD Unit2(const char* utf8) { return scf.FindUnit2(Utf8ToGbk(utf8).c_str()); }

    CSCFFile scf;
    std::array<BYTE, CChnlSelDlg::kChoiceSize> choice{};
    RODAVEvoCHN chn;
    CChnlSelDlg dlg;
};

// Every geometry is given in dialog units and mapped to pixels through CDialogUnits on the
// dialog's own font, so the expectations follow whatever font the offscreen platform supplies.
TEST_F(ChnlSelDlg, ControlsAndGeometry) {
    PlainConfig(scf, 2, 0);
    Open();
    EXPECT_EQ(dlg.windowTitle(), U("选择通道"));
    const CDialogUnits du(dlg.font());
    EXPECT_EQ(dlg.size(), QSize(du.X(352), du.Y(277)));
    struct Ctl {
        int id;
        const char* text;
        QRect du;
    };
    const Ctl ctls[] = {
        {1, "确定", {295, 256, 50, 14}},        {2, "取消", {238, 256, 50, 14}},
        {4004, ">>", {163, 42, 26, 14}},        {4008, ">>>>", {163, 59, 26, 14}},
        {4005, "<<", {163, 87, 26, 14}},        {4006, "<<<<", {163, 105, 26, 14}},
        {4007, "放到最前", {163, 147, 26, 22}}, {4010, "上移", {163, 179, 26, 14}},
        {4011, "下移", {163, 197, 26, 14}},     {4009, "放到最后", {163, 221, 26, 22}},
    };
    for (const Ctl& c : ctls) {
        SCOPED_TRACE(c.id);
        auto* b = dlg.findChild<QPushButton*>(QString::number(c.id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), U(c.text));
        EXPECT_EQ(b->geometry(), du.Map(c.du.x(), c.du.y(), c.du.width(), c.du.height()));
    }
    EXPECT_TRUE(dlg.findChild<QPushButton*>("1")->isDefault());
    EXPECT_EQ(dlg.m_lstAll.objectName(), "4002");
    EXPECT_EQ(dlg.m_lstAll.geometry(), du.Map(7, 35, 151, 215));
    EXPECT_EQ(dlg.m_lstSel.objectName(), "4003");
    EXPECT_EQ(dlg.m_lstSel.geometry(), du.Map(194, 35, 151, 215));
    EXPECT_EQ(dlg.m_cbUnit.objectName(), "4012");
    EXPECT_EQ(dlg.m_cbUnit.geometry().topLeft(), du.Map(115, 13, 0, 0).topLeft());
    // Only the combo box's top-left comes from dialog units; its height is a fixed 21 pixels.
    EXPECT_EQ(dlg.m_cbUnit.height(), 21);
    auto* seg = dlg.findChild<QComboBox*>("4001");
    ASSERT_NE(seg, nullptr);
    ASSERT_EQ(seg->count(), 3);
    EXPECT_EQ(seg->itemText(0), U("打印ABCD段"));
    EXPECT_EQ(seg->itemText(1), U("打印ABC段"));
    EXPECT_EQ(seg->itemText(2), U("打印AB段"));
    QStringList labels;
    for (auto* l : dlg.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains(U("按设备自动选择相关的通道")));
    EXPECT_TRUE(labels.contains(U("选择打印段")));
    // The drop-down is 200 pixels high and as wide as the control's client area.
    EXPECT_EQ(dlg.m_cbUnit.DropRect().size(), QSize(dlg.m_cbUnit.width() - 2, 200));
}

// Only channels in use are listed, and a channel of the previous choice appears in the right-hand
// list instead of the left; analog index 5 shows as 6 because the numbers are 1-based.
TEST_F(ChnlSelDlg, ItemsAndThePreviousChoice) {
    PlainConfig(scf, 6, 1);
    for (int i : {1, 2, 3, 4}) scf.GetAChnl(i)->bUsed = 0;  // analog 0 and 5 in use
    Choose({5}, {});
    Open();
    EXPECT_EQ(Texts(dlg.m_lstAll), (QStringList{"   1: A1", "1001: D1"}));
    EXPECT_EQ(Values(dlg.m_lstAll), (std::vector<unsigned>{0, 1000}));
    EXPECT_EQ(Texts(dlg.m_lstSel), (QStringList{"   6: A6"}));
    EXPECT_EQ(Values(dlg.m_lstSel), (std::vector<unsigned>{5}));
}

TEST_F(ChnlSelDlg, GbkNamesShownInUnicode) {
    wfdwriter::BuildStation(scf, 2);
    Open();
    EXPECT_EQ(dlg.m_lstAll.item(0)->text(), U("   1: Ⅰ母Ua"));
    EXPECT_EQ(dlg.m_cbUnit.GetWindowText(), U("1#故障录波器"));  // unit 0: the root
}

// The right-hand list keeps the block's order, analog before digital, while the left-hand list
// stays sorted; removing everything sorts it again, analog 1..12 before digital 1001..1003.
TEST_F(ChnlSelDlg, ChosenOrderKeptAndSortedListRestored) {
    PlainConfig(scf, 12, 3);
    Choose({9, 0, 11}, {2, 0});
    Open();
    EXPECT_EQ(Numbers(dlg.m_lstSel), (std::vector<int>{10, 1, 12, 1003, 1001}));
    EXPECT_EQ(Numbers(dlg.m_lstAll), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 11, 1002}));
    // Adding all appends the left list, in its order, after what is already chosen.
    Click(CChnlSelDlg::IDC_ADD_ALL);
    EXPECT_EQ(dlg.m_lstAll.count(), 0);
    EXPECT_EQ(Numbers(dlg.m_lstSel),
              (std::vector<int>{10, 1, 12, 1003, 1001, 2, 3, 4, 5, 6, 7, 8, 9, 11, 1002}));
    Click(CChnlSelDlg::IDC_REMOVE_ALL);
    EXPECT_EQ(dlg.m_lstSel.count(), 0);
    EXPECT_EQ(Numbers(dlg.m_lstAll),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1001, 1002, 1003}));
}

TEST_F(ChnlSelDlg, BlankPaddedNumbersSortFirst) {
    PlainConfig(scf, 0, 0);
    Open();
    // Whatever the order they arrive in, " 999" sorts before "1001".
    const char name[] = "x";
    // Items are added to the right list out of order; removing them all shows the left list is
    // sorted by text, which gives numeric order because numbers are blank-padded to four
    // characters.
    for (int n : {1001, 999, 1000, 12}) {
        auto* item = new QListWidgetItem(CChnlSelDlg::ItemText(n, name, sizeof name));
        item->setData(Qt::UserRole, n);
        dlg.m_lstSel.addItem(item);
    }
    Click(CChnlSelDlg::IDC_REMOVE_ALL);
    EXPECT_EQ(Texts(dlg.m_lstAll), (QStringList{"  12: x", " 999: x", "1000: x", "1001: x"}));
}

// The arrow buttons move only selected items, a double click moves the current item, and a moved
// item goes back into the left list in sorted place: removing 2 puts it between 1 and 3.
TEST_F(ChnlSelDlg, MovingSelectedAndDoubleClickedItems) {
    PlainConfig(scf, 5, 0);
    Open();
    dlg.m_lstAll.item(1)->setSelected(true);
    dlg.m_lstAll.item(3)->setSelected(true);
    Click(CChnlSelDlg::IDC_ADD);
    EXPECT_EQ(Numbers(dlg.m_lstSel), (std::vector<int>{2, 4}));
    EXPECT_EQ(Numbers(dlg.m_lstAll), (std::vector<int>{1, 3, 5}));

    // NoUpdate makes row 2 (channel 5) current without changing the selection, so the double click
    // acts on the current item.
    dlg.m_lstAll.setCurrentRow(2, QItemSelectionModel::NoUpdate);
    dlg.OnDblclkAll();
    EXPECT_EQ(Numbers(dlg.m_lstSel), (std::vector<int>{2, 4, 5}));
    dlg.m_lstSel.setCurrentRow(0, QItemSelectionModel::NoUpdate);
    dlg.OnDblclkSel();
    EXPECT_EQ(Numbers(dlg.m_lstSel), (std::vector<int>{4, 5}));
    EXPECT_EQ(Numbers(dlg.m_lstAll), (std::vector<int>{1, 2, 3}));

    dlg.m_lstSel.clearSelection();
    dlg.m_lstSel.item(0)->setSelected(true);
    dlg.m_lstSel.item(1)->setSelected(true);
    Click(CChnlSelDlg::IDC_REMOVE);
    EXPECT_EQ(dlg.m_lstSel.count(), 0);
    EXPECT_EQ(Numbers(dlg.m_lstAll), (std::vector<int>{1, 2, 3, 4, 5}));
    // With the right list empty there is no item to move, and the double click does nothing.
    dlg.OnDblclkSel();  // nothing to move
    EXPECT_EQ(dlg.m_lstAll.count(), 5);
}

// Each case rebuilds four items, makes one row current and selected, and selects a second item
// too; the results show the order buttons move only the current item and leave it as the single
// selected, current row. Top and Up on the first row, and Bottom and Down on the last, change
// nothing.
TEST_F(ChnlSelDlg, OrderButtonsMoveTheFocusItem) {
    PlainConfig(scf, 4, 0);
    Choose({0, 1, 2, 3}, {});
    Open();
    auto focus = [&](int row) { dlg.m_lstSel.setCurrentRow(row, QItemSelectionModel::ClearAndSelect); };
    struct Case {
        int focusRow, button;
        std::vector<int> after;
        int selectedRow;  // -1: nothing moved
    };
    const Case cases[] = {
        {0, CChnlSelDlg::IDC_TOP, {1, 2, 3, 4}, -1},    {0, CChnlSelDlg::IDC_UP, {1, 2, 3, 4}, -1},
        {3, CChnlSelDlg::IDC_BOTTOM, {1, 2, 3, 4}, -1}, {3, CChnlSelDlg::IDC_DOWN, {1, 2, 3, 4}, -1},
        {2, CChnlSelDlg::IDC_TOP, {3, 1, 2, 4}, 0},     {2, CChnlSelDlg::IDC_UP, {1, 3, 2, 4}, 1},
        {1, CChnlSelDlg::IDC_DOWN, {1, 3, 2, 4}, 2},    {1, CChnlSelDlg::IDC_BOTTOM, {1, 3, 4, 2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.focusRow << " button " << c.button);
        dlg.m_lstSel.clear();
        for (int i = 0; i < 4; ++i) {
            // An empty name (length 1 for its terminator) makes the items differ only by their
            // numbers 1..4.
            auto* item = new QListWidgetItem(CChnlSelDlg::ItemText(i + 1, "", 1));
            item->setData(Qt::UserRole, i);
            dlg.m_lstSel.addItem(item);
        }
        focus(c.focusRow);
        // The extra selection is row 3 when the focus is row 0 and row 0 otherwise, so it is never
        // the focus row.
        dlg.m_lstSel.item(c.focusRow == 0 ? 3 : 0)->setSelected(true);  // a second selected item
        Click(c.button);
        EXPECT_EQ(Numbers(dlg.m_lstSel), c.after);
        if (c.selectedRow >= 0) {
            ASSERT_EQ(dlg.m_lstSel.selectedItems().size(), 1);
            EXPECT_EQ(dlg.m_lstSel.row(dlg.m_lstSel.selectedItems()[0]), c.selectedRow);
            EXPECT_EQ(dlg.m_lstSel.currentRow(), c.selectedRow);
        }
    }
    // Without a selected item the buttons do nothing.
    const std::vector<int> before = Numbers(dlg.m_lstSel);
    // Clear makes row 2 current while deselecting everything.
    dlg.m_lstSel.setCurrentRow(2, QItemSelectionModel::Clear);
    Click(CChnlSelDlg::IDC_TOP);
    EXPECT_EQ(Numbers(dlg.m_lstSel), before);
}

// The limits are 16 analog and 32 digital channels; when both are exceeded only the analog message
// appears. A refused OK leaves the dialog open with result 0 and both the block and chn untouched.
TEST_F(ChnlSelDlg, Limits) {
    PlainConfig(scf, 17, 33);
    struct Case {
        int nA, nD;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {17, 0, "最多只能选择16个模拟量通道!"},
        {0, 33, "最多只能选择32个开关量通道!"},
        {17, 33, "最多只能选择16个模拟量通道!"},
        {16, 32, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nA << " + " << c.nD);
        std::vector<BYTE> a, d;
        for (int i = 0; i < c.nA; ++i) a.push_back(static_cast<BYTE>(i));
        for (int i = 0; i < c.nD; ++i) d.push_back(static_cast<BYTE>(i));
        choice.fill(0);
        Choose(a, d);
        // Copy taken before the dialog runs, to show a refused OK writes nothing.
        const auto block = choice;
        std::memset(&chn, 0xEE, sizeof chn);
        // A fresh dialog per case, so nothing of the previous case's lists carries over.
        CChnlSelDlg dlg2;
        dlg2.m_pSCF = &scf;
        dlg2.m_pChoice = choice.data();
        dlg2.m_pChn = &chn;
        dlg2.show();
        const QString shown = PressOK(dlg2);
        if (c.message) {
            EXPECT_EQ(shown, U(c.message));
            EXPECT_TRUE(dlg2.isVisible());
            EXPECT_EQ(dlg2.result(), 0);
            EXPECT_EQ(choice, block);
            EXPECT_EQ(chn.nAC, 0xEEEE);
        } else {
            EXPECT_EQ(shown, "");
            EXPECT_FALSE(dlg2.isVisible());
            EXPECT_EQ(dlg2.result(), CChnlSelDlg::IDOK);
            EXPECT_EQ(chn.nAC, 16);
            EXPECT_EQ(chn.nDC, 32);
        }
    }
}

// With segment 2 chosen and the previous choice kept, OK stores the segment in m_nSeg, rewrites
// only bytes 271..277 (counts 2 and 1, indexes 5 0 and 2) and copies the same lists into chn with
// the root's unit ID 0.
TEST_F(ChnlSelDlg, OkWritesTheChoiceAndTheList) {
    PlainConfig(scf, 8, 4);
    Choose({5, 0}, {2});
    Open();
    dlg.findChild<QComboBox*>("4001")->setCurrentIndex(2);
    const auto before = choice;
    EXPECT_EQ(PressOK(dlg), "");
    EXPECT_EQ(dlg.result(), CChnlSelDlg::IDOK);
    EXPECT_EQ(dlg.m_nSeg, 2);
    // Counts and indexes; every other byte as it was.
    auto expect = before;
    const BYTE tail[] = {2, 0, 1, 0, 5, 0, 2};
    std::copy(std::begin(tail), std::end(tail), expect.begin() + 271);
    EXPECT_EQ(choice, expect);
    EXPECT_EQ(chn.ID, 0u);
    EXPECT_EQ(chn.nAC, 2);
    EXPECT_EQ(chn.wAC[0], 5);
    EXPECT_EQ(chn.wAC[1], 0);
    EXPECT_EQ(chn.nDC, 1);
    EXPECT_EQ(chn.wDC[0], 2);
}

TEST_F(ChnlSelDlg, CancelWritesNothing) {
    PlainConfig(scf, 8, 4);
    Choose({5}, {});
    Open();
    // Changes made in the lists before Cancel must not reach the block or chn either.
    Click(CChnlSelDlg::IDC_ADD_ALL);
    const auto before = choice;
    Click(CChnlSelDlg::IDCANCEL);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(choice, before);
    EXPECT_EQ(chn.nAC, 0xEEEE);
}

// Opening the dialog on a unit fills the right list with that unit's channels; a line and its
// current group give the same list. The two lists together hold as many items as channels in use.
TEST_F(ChnlSelDlg, UnitChoiceFillsTheLists) {
    wfdwriter::BuildStation(scf, 2);
    struct Case {
        const char* name;
        bool group;
        std::vector<int> chosen;
    };
    // A line and its current group list the bus voltages first.
    const Case cases[] = {
        {"线路1", false, {1, 2, 3, 4, 9, 10, 11, 12, 1001, 1002, 1003}},
        {"线路1CT", true, {1, 2, 3, 4, 9, 10, 11, 12, 1001, 1002, 1003}},
        {"线路2", false, {5, 6, 7, 8, 13, 14, 15, 16, 1004, 1005, 1006}},
        {"Ⅰ母PT", true, {1, 2, 3, 4}},
        {"直流系统", false, {29, 30, 1014}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Group units are looked up with FindUnit2, the others with FindUnit1.
        const DWORD id = c.group ? Unit2(c.name) : Unit1(c.name);
        ASSERT_NE(id, 0u);
        CChnlSelDlg d;
        d.m_pSCF = &scf;
        d.m_pChoice = choice.data();
        d.m_pChn = &chn;
        d.m_dwUnitID = id;
        d.show();
        EXPECT_EQ(d.m_cbUnit.GetWindowText(), U(c.name));
        EXPECT_EQ(Numbers(d.m_lstSel), c.chosen);
        EXPECT_EQ(d.m_lstAll.count() + d.m_lstSel.count(), scf.GetUsedACCount() + scf.GetUsedDCCount());
        EXPECT_EQ(d.m_dwUnitID, id);
    }
}

// Choosing the root in the drop-down clears the unit to 0 but leaves both lists as they were, so
// OK writes ID 0 with the line's 8 analog channels.
TEST_F(ChnlSelDlg, RootChoiceKeepsTheListsAndClearsTheUnit) {
    wfdwriter::BuildStation(scf, 2);
    const DWORD line = Unit1("线路1");
    Open(line);
    const QStringList all = Texts(dlg.m_lstAll), sel = Texts(dlg.m_lstSel);
    ASSERT_FALSE(sel.isEmpty());
    dlg.m_cbUnit.SelectItem(dlg.m_pUnitTree->topLevelItem(0));
    EXPECT_EQ(dlg.m_dwUnitID, 0u);
    EXPECT_EQ(Texts(dlg.m_lstAll), all);
    EXPECT_EQ(Texts(dlg.m_lstSel), sel);
    EXPECT_EQ(PressOK(dlg), "");
    EXPECT_EQ(chn.ID, 0u);
    EXPECT_EQ(chn.nAC, 8);
}

// An unknown unit ID selects nothing and leaves the combo text empty; a block index past the
// channel table (200 of 3 channels) is dropped while the others keep their order.
TEST_F(ChnlSelDlg, UnknownUnitAndIndexBeyondTheTable) {
    PlainConfig(scf, 3, 0);
    Choose({1, 200, 2}, {});
    Open(777);
    EXPECT_EQ(dlg.m_pUnitTree->GetSelectedItem(), nullptr);
    EXPECT_EQ(dlg.m_cbUnit.GetWindowText(), "");
    EXPECT_EQ(Numbers(dlg.m_lstSel), (std::vector<int>{2, 3}));
    EXPECT_EQ(Numbers(dlg.m_lstAll), (std::vector<int>{1}));
}

TEST_F(ChnlSelDlg, CountsBeyondTheBlockAreCut) {
    PlainConfig(scf, 3, 0);
    // 0xFF in all four count bytes asks for far more indexes than the block has room for.
    choice[271] = choice[272] = choice[273] = choice[274] = 0xFF;
    Open();
    // Every index byte the block holds (zeros: channel 1), none past its end.
    EXPECT_EQ(dlg.m_lstSel.count(), int(CChnlSelDlg::kChoiceSize - CChnlSelDlg::kChoiceIndexes));
}

}  // namespace
