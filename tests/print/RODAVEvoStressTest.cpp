// Host threads queue hundreds of tasks while others stop the job in
// progress, clear the queue and stop and restart the worker.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "PrintTestSupport.h"

using wfdtest::ScriptedRODAVEvo;
using wfdtest::TestHost;

TEST(RODAVEvoStress, EveryTaskIsPrintedAtMostOnceWithoutDeadlock) {
    constexpr int kProducers = 4;
    constexpr int kTasksEach = 150;
    TestHost host;
    ScriptedRODAVEvo prn;
    std::atomic<int> inJob{0}, overlaps{0};
    prn.job = [&](const RODAVEvoINFO&, CEvent& stop) {
        if (inJob.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();
        int ok = stop.Lock(0) ? 0 : 1;
        inJob.fetch_sub(1);
        return ok;
    };
    ASSERT_EQ(prn.Install(host.hWnd()), 1);

    std::atomic<int> producing{kProducers};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            RODAVEvoCHN chn{};
            for (int i = 0; i < kTasksEach; ++i) {
                const std::string file = "/r/t" + std::to_string(p) + "-" + std::to_string(i) + ".wfd";
                if (i % 2) {
                    prn.Print(file.c_str(), &chn, 0);
                } else {
                    prn.Print(file.c_str(), static_cast<DWORD>(i), 1, 3);
                }
            }
            --producing;
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; producing.load() > 0; ++round) {
            prn.StopCur();
            if (round % 7 == 0) prn.Clear();
            if (round % 5 == 0) {
                prn.StopAll();
                prn.Install(host.hWnd());
            }
            std::this_thread::yield();
        }
    });
    for (auto& t : threads) t.join();

    // Still alive: a last task goes through.
    RODAVEvoCHN chn{};
    prn.Install(host.hWnd());
    prn.Print("/r/final.wfd", &chn, 0);
    ASSERT_TRUE(host.WaitFor(wfdtest::Msg(0, "PRN==>打印完成：[/r/final.wfd]")));
    prn.StopAll();
    EXPECT_EQ(ScriptedRODAVEvo::RunningWorkers(), 0);

    std::map<std::string, int> printed;
    for (const auto& f : prn.JobFiles()) ++printed[f];
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(printed["/r/final.wfd"], 1);
    for (const auto& [file, n] : printed) EXPECT_EQ(n, 1) << file;
    EXPECT_LE(printed.size(), static_cast<size_t>(kProducers * kTasksEach + 1));
    // What was neither printed nor cleared is freed with the manager; the
    // sanitizer run checks that nothing leaks.
}
