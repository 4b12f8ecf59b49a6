// The tree combo box and the unit tree, as real widgets on the offscreen
// platform.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <vector>

#include "UiTestEnv.h"
#include "platform/Gbk.h"
#include "platform/HostWindow.h"
#include "scf/SCFFile.h"
#include "ui/UnitTreeCombo.h"
#include "writer/RecordingWriter.h"

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A dialog with an OK button and a tree combo box holding a root with two
// children, the second chosen; its notifications are counted, also those
// that reach a host window.
struct ComboDialog {
    QDialog dlg;
    CTreeComboBox* cb = new CTreeComboBox(&dlg);
    QPushButton* ok = new QPushButton("OK", &dlg);
    QTreeWidgetItem* root = new QTreeWidgetItem(QStringList{"root"});
    QTreeWidgetItem* a = new QTreeWidgetItem(root, QStringList{"alpha"});
    QTreeWidgetItem* b = new QTreeWidgetItem(root, QStringList{"beta"});
    QSignalSpy spy{cb, &CTreeComboBox::SelChange};
    std::vector<std::pair<WPARAM, LPARAM>> hostMsgs;
    HWND host = CreateHostWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == RegisterWindowMessageA("TCCBN_SELCHANGE")) hostMsgs.emplace_back(w, l);
        return 0;
    });

    ComboDialog() {
        dlg.resize(400, 300);
        cb->setObjectName("4012");
        cb->setGeometry(10, 10, 200, 21);
        ok->setGeometry(300, 250, 80, 24);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        cb->GetTreeCtrl()->addTopLevelItem(root);
        cb->SetNotifyWindow(host);
        cb->SelectItem(b);
        spy.clear();
        hostMsgs.clear();
        dlg.show();
        cb->GetEdit()->setFocus();
    }
    ~ComboDialog() { DestroyHostWindow(host); }
    // The centre of an item's row in the drop-down, at x offset `dx` from the
    // left of its label.
    QPoint ItemPoint(QTreeWidgetItem* item, int dx) const {
        const QRect r = cb->GetTreeCtrl()->visualItemRect(item);
        return QPoint(r.left() + dx, r.center().y());
    }
};

TEST(TreeComboBox, LayoutWithoutImages) {
    QWidget parent;
    parent.resize(400, 100);
    CTreeComboBox cb(&parent);
    cb.setGeometry(10, 10, 302, 40);  // the control sets its own height
    parent.show();
    EXPECT_EQ(cb.height(), 21);
    EXPECT_EQ(cb.ClientRect(), QRect(1, 1, 300, 19));
    // Margin (19 - 13) / 2 = 3: the edit spans client rows 3 to 16 and columns 2 to 300 - 19.
    EXPECT_EQ(cb.GetEdit()->geometry().translated(-1, -1), QRect(QPoint(2, 3), QPoint(300 - 19 - 1, 16 - 1)));
    EXPECT_EQ(cb.ButtonRect(), QRect(QPoint(300 - 18, 1), QPoint(300 - 1 - 1, 19 - 1 - 1)));
    EXPECT_EQ(cb.GetEdit()->objectName(), "5000");
    EXPECT_EQ(cb.GetTreeCtrl()->objectName(), "5001");

    // The drop-down is at least as wide as the client area.
    const QSize before = cb.SetDroppedSize(0, 200);
    EXPECT_EQ(before, QSize(300, 50));
    EXPECT_EQ(cb.DropRect().size(), QSize(300, 200));
    EXPECT_EQ(cb.SetDroppedSize(10, 10), QSize(300, 200));
    EXPECT_EQ(cb.DropRect().size(), QSize(300, 50));
}

TEST(TreeComboBox, ImagesRaiseTheHeight) {
    QWidget parent;
    CTreeComboBox cb(&parent);
    cb.setGeometry(0, 0, 200, 21);
    cb.SetImageSize(QSize(16, 16));
    EXPECT_EQ(cb.height(), 21);  // 16 + 4 is not more than 21
    cb.SetImageSize(QSize(24, 24));
    EXPECT_EQ(cb.height(), 28);
    const QRect c = cb.ClientRect();
    EXPECT_EQ(cb.GetEdit()->geometry().top() - c.top(), (26 - 13) / 2);
}

// Where the drop-down opens, with the control placed against the edges of
// the real screen.
TEST(TreeComboBox, DropDownStaysOnTheScreen) {
    const QRect scr = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* name;
        bool nearRight, nearBottom;
    };
    const Case cases[] = {
        {"top left", false, false},
        {"bottom", false, true},
        {"right", true, false},
        {"bottom right", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget win(nullptr, Qt::FramelessWindowHint);
        win.resize(220, 40);
        CTreeComboBox cb(&win);
        cb.setGeometry(10, 10, 200, 21);
        cb.SetDroppedSize(350, 150);
        win.move(c.nearRight ? scr.right() + 1 - 300 : scr.left() + 20,
                 c.nearBottom ? scr.bottom() + 1 - 100 : scr.top() + 20);
        win.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
        cb.ShowDropDown(true);
        ASSERT_TRUE(cb.IsDropped());
        const QPoint g = cb.mapToGlobal(QPoint(0, 0));
        const QRect d = cb.GetTreeCtrl()->window()->geometry();
        EXPECT_EQ(d, cb.DropRect());
        EXPECT_EQ(d.size(), QSize(350, 150));
        if (c.nearRight)
            EXPECT_EQ(d.right() + 1, g.x() + 200);  // ends at the control's right edge
        else
            EXPECT_EQ(d.left(), g.x());
        if (c.nearBottom)
            EXPECT_EQ(d.bottom() + 1, g.y() + 1);  // ends at the client area's top
        else
            EXPECT_EQ(d.top(), g.y() + 1 + 19);
        EXPECT_TRUE(scr.contains(d));
        cb.ShowDropDown(false);
    }
}

TEST(TreeComboBox, EnterCommitsWithoutConfirmingTheDialog) {
    ComboDialog t;
    QTest::keyClick(t.cb->GetEdit(), Qt::Key_Return);
    ASSERT_EQ(t.spy.count(), 1);
    EXPECT_EQ(t.spy.at(0).at(0).toInt(), 4012);
    EXPECT_EQ(t.spy.at(0).at(1).value<CTreeComboBox*>(), t.cb);
    ASSERT_EQ(t.hostMsgs.size(), 1u);
    EXPECT_EQ(t.hostMsgs[0].first, 4012u);
    EXPECT_EQ(t.hostMsgs[0].second, reinterpret_cast<LPARAM>(t.cb->GetSafeHwnd()));
    EXPECT_TRUE(t.dlg.isVisible());
    EXPECT_EQ(t.dlg.result(), 0);
    EXPECT_EQ(t.cb->GetWindowText(), "beta");

    // With the focus elsewhere Enter is the dialog's again.
    t.ok->setFocus();
    QTest::keyClick(t.ok, Qt::Key_Return);
    EXPECT_FALSE(t.dlg.isVisible());
    EXPECT_EQ(t.dlg.result(), QDialog::Accepted);
    EXPECT_EQ(t.spy.count(), 1);
}

TEST(TreeComboBox, ArrowsToggleAndEscapeClosesOnlyTheDropDown) {
    ComboDialog t;
    QTest::keyClick(t.cb->GetEdit(), Qt::Key_Down);
    ASSERT_TRUE(t.cb->IsDropped());
    EXPECT_EQ(t.cb->GetTreeCtrl()->currentItem(), t.b);  // the chosen item is shown
    // The open drop-down receives the keys and passes them to the control.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Up);
    EXPECT_FALSE(t.cb->IsDropped());
    QTest::keyClick(t.cb->GetEdit(), Qt::Key_Up);
    ASSERT_TRUE(t.cb->IsDropped());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_FALSE(t.cb->IsDropped());
    EXPECT_TRUE(t.dlg.isVisible());
    EXPECT_EQ(t.spy.count(), 0);
    // Closed, Escape cancels the dialog.
    QTest::keyClick(t.cb->GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(t.dlg.isVisible());
    EXPECT_EQ(t.dlg.result(), QDialog::Rejected);
}

TEST(TreeComboBox, MouseOnTheDropDown) {
    ComboDialog t;
    t.root->setExpanded(false);
    QTreeWidget* tree = t.cb->GetTreeCtrl();
    // The drop button opens it.
    QTest::mouseClick(t.cb, Qt::LeftButton, {}, t.cb->ButtonRect().translated(1, 1).center());
    ASSERT_TRUE(t.cb->IsDropped());

    // Opening showed the chosen item, expanding its parent. The expand button
    // collapses and expands, chooses nothing and leaves it open.
    ASSERT_TRUE(t.root->isExpanded());
    const QPoint expander = t.ItemPoint(t.root, -tree->indentation() / 2);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, expander);
    EXPECT_FALSE(t.root->isExpanded());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, expander);
    EXPECT_TRUE(t.root->isExpanded());
    EXPECT_TRUE(t.cb->IsDropped());
    EXPECT_EQ(t.spy.count(), 0);
    EXPECT_EQ(t.cb->GetChosenItem(), t.b);

    // The label chooses and closes.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, t.ItemPoint(t.a, 4));
    EXPECT_FALSE(t.cb->IsDropped());
    EXPECT_EQ(t.cb->GetChosenItem(), t.a);
    EXPECT_EQ(t.cb->GetWindowText(), "alpha");
    ASSERT_EQ(t.spy.count(), 1);

    // A click outside closes it without choosing.
    t.cb->ShowDropDown(true);
    ASSERT_TRUE(t.cb->IsDropped());
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(t.ok->mapToGlobal(QPoint(5, 5))));
    EXPECT_FALSE(t.cb->IsDropped());
    EXPECT_EQ(t.cb->GetChosenItem(), t.a);
    EXPECT_EQ(t.spy.count(), 1);
    EXPECT_TRUE(t.dlg.isVisible());  // the click did not reach the OK button
}

TEST(TreeComboBox, CommitWithoutChoiceEmptiesTheEdit) {
    ComboDialog t;
    EXPECT_EQ(t.cb->GetWindowText(), "beta");
    t.cb->SelectItem(nullptr);
    EXPECT_EQ(t.cb->GetWindowText(), "");
    EXPECT_EQ(t.spy.count(), 0);
    EXPECT_TRUE(t.hostMsgs.empty());
}

TEST(TreeComboBox, ChosenItemLeavingTheTreeIsForgotten) {
    ComboDialog t;
    t.cb->GetTreeCtrl()->clear();
    EXPECT_EQ(t.cb->GetChosenItem(), nullptr);
    t.cb->CommitSelection();
    EXPECT_EQ(t.cb->GetWindowText(), "");
    EXPECT_EQ(t.spy.count(), 0);
}

class UnitTree : public ::testing::Test {
protected:
    void SetUp() override {
        wfdwriter::BuildStation(scf, 2);
        // A group whose unit does not exist is not shown.
        UNIT2_STRUCT orphan{};
        orphan.bType = 1;
        orphan.dwU1ID = 9999;
        ScfSetText(orphan.szName, "orphan");
        scf.SaveUnit(orphan);
        orphanId = orphan.dwID;
        tree.SetConfig(&scf);
    }
    DWORD Unit1(const char* utf8) { return scf.FindUnit1(Utf8ToGbk(utf8).c_str()); }
    DWORD Unit2(const char* utf8) { return scf.FindUnit2(Utf8ToGbk(utf8).c_str()); }

    CSCFFile scf;
    CUnitTreeCtrl tree;
    DWORD orphanId = 0;
};

TEST_F(UnitTree, RecorderUnitsAndGroups) {
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), U("1#故障录波器"));
    EXPECT_EQ(CUnitTreeCtrl::ItemUnit(root), 0u);
    ASSERT_EQ(root->childCount(), scf.GetCount(1));
    QTreeWidgetItem* line1 = root->child(2);
    EXPECT_EQ(line1->text(0), U("线路1"));
    EXPECT_EQ(CUnitTreeCtrl::ItemUnit(line1), Unit1("线路1"));
    ASSERT_EQ(line1->childCount(), 1);
    EXPECT_EQ(line1->child(0)->text(0), U("线路1CT"));
    EXPECT_EQ(tree.FindUnitItem(orphanId, root), nullptr);
    // The search starts at the given item and stays in its subtree.
    EXPECT_EQ(tree.FindUnitItem(Unit2("线路1CT"), line1), line1->child(0));
    EXPECT_EQ(tree.FindUnitItem(Unit2("Ⅰ母PT"), line1), nullptr);
}

TEST_F(UnitTree, SelectUnit) {
    tree.SelectUnit(12345);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(tree.GetSelectedUnit(), 0u);

    const DWORD ct = Unit2("线路2CT");
    tree.SelectUnit(ct);
    ASSERT_NE(tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(tree.GetSelectedItem()->text(0), U("线路2CT"));
    EXPECT_EQ(tree.GetSelectedUnit(), ct);
    EXPECT_TRUE(tree.GetSelectedItem()->isExpanded());

    tree.SelectUnit(0);  // the root
    EXPECT_EQ(tree.GetSelectedItem(), tree.topLevelItem(0));
    EXPECT_EQ(tree.GetSelectedUnit(), 0u);
}

TEST(UnitTreeCombo, DropsDownAUnitTree) {
    CUnitTreeCombo cb;
    ASSERT_NE(qobject_cast<CUnitTreeCtrl*>(cb.GetTreeCtrl()), nullptr);
    EXPECT_EQ(cb.GetUnitTree(), cb.GetTreeCtrl());
    EXPECT_EQ(cb.font(), CTreeComboBox::SharedFont());
    EXPECT_EQ(QFontMetrics(CTreeComboBox::SharedFont()).height(), 12);
}

}  // namespace
