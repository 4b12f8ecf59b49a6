/*
 * Creates one QApplication in a gtest environment before any test runs and destroys it after all
 * of them, and defines ModalWatcher, which checks every 10 ms for a visible modal widget and hands
 * the first one it finds to its action.
 */
#include "UiTestEnv.h"

#include <QTimer>
#include <QWidget>

namespace wfdtest {

namespace {
// These live at namespace scope because QApplication keeps references to argc and argv for as long
// as it exists.
int g_argc = 1;
char g_arg0[] = "ui_test";
char* g_argv[] = {g_arg0, nullptr};
}  // namespace

static auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtApp);

void QtApp::SetUp() {
    m_app = std::make_unique<QApplication>(g_argc, g_argv);
}

void QtApp::TearDown() {
    m_app.reset();
}

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> act)
    : m_timer(std::make_unique<QTimer>()), m_act(std::move(act)) {
    // Polls, since the modal loop starts after this returns.
    m_timer->setInterval(10);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        m_timer->stop();
        m_fired = true;
        m_act(w);
    });
    m_timer->start();
}

ModalWatcher::~ModalWatcher() = default;

}  // namespace wfdtest
