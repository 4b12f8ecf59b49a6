/*
 * Tests registered window messages and host windows. A message name always maps to the same number
 * on any thread. A window's handler runs at once, on whichever thread sends to it. Destroyed or
 * unknown handles answer 0. Destroy first unregisters the window and then waits for a handler
 * still running. A handler may destroy its own window, and an exception it throws reaches the
 * sender as 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/HostWindow.h"

TEST(HostWindow, RegisteredMessagesAreStablePerName) {
    const UINT a = RegisterWindowMessageA("wfdtest-message-a");
    const UINT b = RegisterWindowMessageA("wfdtest-message-b");
    EXPECT_GE(a, 0xC000u);
    EXPECT_GE(b, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessageA("wfdtest-message-a"), a);
    std::thread([&] { EXPECT_EQ(RegisterWindowMessageA("wfdtest-message-b"), b); }).join();
    // Empty and null names are both refused with 0.
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

TEST(HostWindow, SendRunsTheHandlerNowOnTheSendingThread) {
    std::thread::id ran;
    std::string text;
    HWND seen = nullptr;
    HWND h = CreateHostWindow([&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        seen = w;
        ran = std::this_thread::get_id();
        text = reinterpret_cast<const char*>(lp);
        return static_cast<LRESULT>(msg + wp);
    });
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindow(h));
    // The handler returns msg + wp, so 0xC123 + 2 gives 0xC125, which shows the arguments arrive
    // unchanged and the result comes back.
    EXPECT_EQ(SendMessageA(h, 0xC123, 2, reinterpret_cast<LPARAM>("PRN==>x")), 0xC125);
    EXPECT_EQ(seen, h);
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_EQ(text, "PRN==>x");

    // When a second thread sends, the handler runs on that thread, so ran no longer matches the
    // test thread.
    std::thread([&] { SendMessageA(h, 1, 0, reinterpret_cast<LPARAM>("other")); }).join();
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_EQ(text, "other");
    EXPECT_TRUE(DestroyHostWindow(h));
}

TEST(HostWindow, DestroyedOrUnknownHandlesAreNotWindows) {
    int calls = 0;
    HWND h = CreateHostWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    HWND other = CreateHostWindow(nullptr);
    EXPECT_NE(h, other);
    EXPECT_TRUE(DestroyHostWindow(h));
    EXPECT_FALSE(IsWindow(h));
    // After destroy, a send returns 0 and never calls the handler, which calls still confirms.
    EXPECT_EQ(SendMessageA(h, 1, 0, 0), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(DestroyHostWindow(h));
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(SendMessageA(other, 1, 0, 0), 0);  // a window without a handler answers 0
    EXPECT_TRUE(DestroyHostWindow(other));
}

TEST(HostWindow, DestroyWaitsForAHandlerInProgress) {
    std::atomic<bool> destroying{false}, destroyed{false}, destroyedBeforeHandlerEnd{true};
    HWND h = nullptr;
    h = CreateHostWindow([&](HWND w, UINT, WPARAM, LPARAM) -> LRESULT {
        destroying.store(true);
        // Destroy unregisters the window first and then waits for us.
        while (IsWindow(w)) std::this_thread::yield();
        // This reads false only if DestroyHostWindow had not yet returned while the handler was
        // running, which proves destroy waits for it.
        destroyedBeforeHandlerEnd = destroyed.load();
        return 1;
    });
    std::thread sender([&] { SendMessageA(h, 1, 0, 0); });
    while (!destroying.load()) std::this_thread::yield();
    EXPECT_TRUE(DestroyHostWindow(h));
    destroyed = true;
    sender.join();
    EXPECT_FALSE(destroyedBeforeHandlerEnd.load());
}

TEST(HostWindow, HandlerMayDestroyItsOwnWindowAndMustNotThrowThrough) {
    HWND h = nullptr;
    h = CreateHostWindow([&](HWND w, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == 1) throw std::runtime_error("host failure");
        return DestroyHostWindow(w);
    });
    // The exception is caught before it reaches the sender, which gets 0, and the window survives.
    EXPECT_EQ(SendMessageA(h, 1, 0, 0), 0);
    EXPECT_TRUE(IsWindow(h));
    // TRUE is the result of DestroyHostWindow, passed back as the handler's return value.
    EXPECT_EQ(SendMessageA(h, 2, 0, 0), TRUE);
    EXPECT_FALSE(IsWindow(h));
}
