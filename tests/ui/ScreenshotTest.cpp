// The channel dialog as a real window on a private X server (Xvfb), with the
// unit drop-down open, photographed into the build folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "platform/Gbk.h"
#include "scf/SCFFile.h"
#include "ui/ChnlSelDlg.h"
#include "writer/RecordingWriter.h"

namespace {

// Starts Xvfb on a free display (it names the display on a pipe), points
// Qt's X11 platform at it and makes the application.
class XServer : public ::testing::Environment {
public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        m_pid = ::fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            ::dup2(fds[1], 3);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-dpi", "96",
                     "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string display;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
        ::close(fds[0]);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start (is it installed?)";
        ::setenv("DISPLAY", (":" + display).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override {
        m_app.reset();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
    int m_argc = 1;
    char m_arg0[20] = "ui_screenshot_test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QApplication> m_app;
};

static auto* const kX = ::testing::AddGlobalTestEnvironment(new XServer);

TEST(Screenshot, DialogWithTheUnitDropDownOpen) {
    CSCFFile scf;
    wfdwriter::BuildStation(scf, 2);
    std::array<BYTE, CChnlSelDlg::kChoiceSize> choice{};
    RODAVEvoCHN chn{};
    CChnlSelDlg dlg;
    dlg.m_pSCF = &scf;
    dlg.m_pChoice = choice.data();
    dlg.m_pChn = &chn;
    dlg.m_dwUnitID = scf.FindUnit1(Utf8ToGbk("线路1").c_str());
    dlg.move(20, 20);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.m_cbUnit.ShowDropDown(true);
    ASSERT_TRUE(dlg.m_cbUnit.IsDropped());
    QWidget* drop = dlg.m_cbUnit.GetTreeCtrl()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(drop));
    QTest::qWait(300);

    const QRect d = dlg.m_cbUnit.DropRect();
    EXPECT_EQ(drop->geometry(), d);
    EXPECT_EQ(d.size(), QSize(dlg.m_cbUnit.width() - 2, 200));
    // Directly below the control's client area, from its left edge.
    const QPoint g = dlg.m_cbUnit.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(d.topLeft(), QPoint(g.x(), g.y() + 20));

    const QRect area = dlg.frameGeometry().united(d).adjusted(-10, -10, 10, 10);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    // The drop-down's border is drawn over the dialog; below it the chosen
    // list's empty part shows.
    EXPECT_LT(qGray(shot.pixel(d.topLeft())), 64);
    const QPoint list = dlg.m_lstSel.mapToGlobal(QPoint(dlg.m_lstSel.width() / 2, dlg.m_lstSel.height() - 8));
    EXPECT_GT(list.y(), d.bottom());
    EXPECT_EQ(shot.pixelColor(list), dlg.m_lstSel.palette().color(QPalette::Base));

    const QString out = QDir(WFD_SCREENSHOT_DIR).filePath("chnlseldlg.png");
    ASSERT_TRUE(shot.copy(area).save(out)) << out.toStdString();
    std::printf("screenshot: %s\n", out.toLocal8Bit().constData());
}

}  // namespace
