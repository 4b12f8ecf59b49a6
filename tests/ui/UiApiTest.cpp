// A host program linked against the shared libraries alone: the interactive
// request without a QApplication leaves the host running and queues nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "platform/HostWindow.h"
#include "print/RODAVEvo.h"
#include "support/TestSupport.h"

namespace {

TEST(UiLibrary, InteractivePrintWithoutAWidgetApplication) {
    wfdtest::TempDir dir;
    const std::string file = dir.file("a.wfd");
    wfdtest::WriteAll(file, std::string(2048, '\0'));
    int messages = 0;
    HWND host = CreateHostWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++messages;
        return 0;
    });
    CRODAVEvo prn;
    ASSERT_TRUE(prn.Install(host));
    prn.Print(file.c_str(), "x");  // no application at all
    {
        int argc = 1;
        char arg0[] = "ui_api_test";
        char* argv[] = {arg0, nullptr};
        QCoreApplication app(argc, argv);  // one without widgets
        prn.Print(file.c_str(), "x");
    }
    EXPECT_TRUE(prn.IsEmpty());
    EXPECT_EQ(messages, 0);
    prn.StopAll();
    DestroyHostWindow(host);
}

}  // namespace
