#include <gtest/gtest.h>

#include <thread>

#include "platform/Event.h"

TEST(Event, SignalIsConsumedByOneTest) {
    CEvent ev;
    EXPECT_FALSE(ev.Lock(0));
    ev.SetEvent();
    ev.SetEvent();  // signals do not add up
    EXPECT_TRUE(ev.Lock(0));
    EXPECT_FALSE(ev.Lock(0));
}

TEST(Event, ResetClearsAPendingSignal) {
    CEvent ev;
    ev.SetEvent();
    ev.ResetEvent();
    EXPECT_FALSE(ev.Lock(0));
    ev.ResetEvent();  // resetting a clear event leaves it clear and usable
    ev.SetEvent();
    EXPECT_TRUE(ev.Lock(0));
}

TEST(Event, TimedWaitEndsUnsignalledWithoutConsumingLaterSignals) {
    CEvent ev;
    EXPECT_FALSE(ev.Lock(20));
    ev.SetEvent();
    EXPECT_TRUE(ev.Lock(20));
    EXPECT_FALSE(ev.Lock(0));
}

TEST(Event, SetOnAnotherThreadWakesAnEndlessWait) {
    CEvent go, back;
    std::thread t([&] {
        go.Lock(INFINITE);
        back.SetEvent();
    });
    go.SetEvent();
    EXPECT_TRUE(back.Lock(INFINITE));
    t.join();
    EXPECT_FALSE(go.Lock(0));  // the waiter consumed it
}
