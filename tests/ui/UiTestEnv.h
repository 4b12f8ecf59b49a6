// One QApplication for the whole test program (registered in UiTestEnv.cpp),
// on the platform the environment names: CTest sets QT_QPA_PLATFORM=offscreen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace wfdtest {

class QtApp : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<QApplication> m_app;
};

// While it exists, runs `act` once, when the next modal dialog or message box
// is shown (from inside its modal loop), handing it that widget.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act);
    ~ModalWatcher();
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;
    bool Fired() const { return m_fired; }

private:
    std::unique_ptr<QTimer> m_timer;
    std::function<void(QWidget*)> m_act;
    bool m_fired = false;
};

}  // namespace wfdtest
