// TSuperTimer on the Windows clock, sleep and thread priorities, with the test's thread as
// the GUI thread: ticks are never early and each counts from the previous firing.

#include "HandOver.h"
#include "SuperTimer.h"
#include "SystemMsClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// A hand-over whose calls wait until the test's thread runs them in RunNext.
class TMailboxHandOver final : public THandOver {
public:
    bool Synchronize(const std::function<void()>& Operation) override
    {
        std::unique_lock lock(FLock);
        if (FWithdrawn)
            return false;
        FPending = &Operation;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return !FPending || FWithdrawn; });
        return !FWithdrawn || FRan;
    }

    void Withdraw() override
    {
        std::lock_guard lock(FLock);
        FWithdrawn = true;
        FPending = nullptr;
        FChanged.notify_all();
    }

    // Runs the next call; false when none came within 10 s.
    bool RunNext()
    {
        std::unique_lock lock(FLock);
        if (!FChanged.wait_for(lock, std::chrono::seconds(10), [&] { return FPending != nullptr; }))
            return false;
        const std::function<void()>* operation = FPending;
        lock.unlock();
        (*operation)();
        lock.lock();
        FRan = true;
        FPending = nullptr;
        FChanged.notify_all();
        return true;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    const std::function<void()>* FPending = nullptr;
    bool FWithdrawn = false;
    bool FRan = false;
};

TEST(RealClockTimerWin32, TicksAreNeverEarlyAndCountFromTheLastFiring)
{
    constexpr int Interval = 60; // sleeps 10 ms, then spins
    constexpr int Wanted = 5;
    auto handOver = std::make_shared<TMailboxHandOver>();
    TSuperTimer timer(nullptr, SystemMsClock(), handOver);
    std::vector<std::int32_t> timeValues;
    std::vector<TMonoNs> firings;
    timer.OnTimer = [&](TObject*) {
        timeValues.push_back(timer.TimeValue());
        firings.push_back(timer.FiringTime());
        EXPECT_LE(timer.FiringTime(), MonoNow());
        if (timeValues.size() == Wanted)
            timer.SetEnabled(false);
    };
    timer.SetThreadPriority(tpHighest);
    timer.SetInterval(Interval);
    timer.SetEnabled(true);
    while (timer.Enabled())
        ASSERT_TRUE(handOver->RunNext()) << "no tick within 10 s";

    ASSERT_EQ(timeValues.size(), std::size_t(Wanted));
    EXPECT_GE(timeValues[0], Interval);
    for (std::size_t i = 1; i < timeValues.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(timeValues[i] - timeValues[i - 1], Interval);
        EXPECT_GE(firings[i] - firings[i - 1], TMonoNs(Interval - 1) * 1'000'000);
    }
}

} // namespace
