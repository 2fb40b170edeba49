#pragma once
// A millisecond clock that stands still until the test moves it, and a queue of calls for the
// test's thread, which plays the GUI thread. It keeps count of the workers that are not at rest
// (attached, and neither waiting on it nor waiting for a queued call), so the test can move time
// in steps and know, after each, that every worker has done all it can. Use it through
// TTimerHarness.

#include "MsClock.h"
#include "SystemMsClock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TFakeMsClock final : public TMsClock {
public:
    // The thread that creates the clock is the test's GUI thread. Its sleeps are exact; the
    // margin a worker keeps before a deadline is the real clock's unless a test names another.
    explicit TFakeMsClock(std::uint32_t StartMs, std::uint32_t SleepMarginMs = SystemSleepMarginMs);

    std::uint32_t Now() override;
    TMonoNs BoundaryOf(std::uint32_t Reading) override;
    void Attach() override;
    void Detach() override;
    void Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake) override;
    std::uint32_t SleepMarginMs() const override { return FSleepMarginMs; }
    void Relax(const TWakeTest& Wake) override;
    void Notify() override;

    // GUI thread: moves the clock forward to Ms (wrapping), one step to each reading at which a
    // worker wakes, and runs every call handed over on the way; returns when the clock reads Ms
    // and every worker is at rest.
    void AdvanceTo(std::uint32_t Ms);
    // GUI thread: sets the reading to Ms at once (no steps), then lets the workers settle.
    void Set(std::uint32_t Ms);
    // Workers that have attached and not yet ended.
    int Workers();
    // GUI thread: waits until every worker has ended; false after a few seconds without.
    bool WaitForWorkersToEnd();

    // Hand-over side. A channel names one hand-over; Close withdraws its queued call and refuses
    // the later ones.
    std::uint64_t OpenChannel();
    bool Hand(std::uint64_t Channel, const std::function<void()>& Operation);
    void Close(std::uint64_t Channel);
    bool OnGuiThread() const { return std::this_thread::get_id() == FGuiThread; }

private:
    struct TWaiter {
        std::optional<std::uint32_t> Until;
        const TWakeTest* Wake;
        bool Released = false;
    };
    struct TCall {
        std::uint64_t Channel;
        const std::function<void()>* Operation;
        bool Released = false;
        bool Ran = false;
    };

    void Rest(std::unique_lock<std::mutex>& Lock, bool& Released);
    void Release(bool& Released);
    void MoveTo(std::uint32_t Ms);
    std::uint32_t NextStop(std::uint32_t Target) const;
    // Runs queued calls until every worker rests and nothing is queued.
    void Settle(std::unique_lock<std::mutex>& Lock);

    const std::thread::id FGuiThread;
    const std::uint32_t FSleepMarginMs;
    // Guards everything below; the workers and the GUI thread wait on FChanged.
    std::mutex FLock;
    std::condition_variable FChanged;
    std::uint64_t FFullMs; // never wraps, so readings map back onto one timeline
    int FAttached = 0;
    int FBusy = 0;
    std::vector<TWaiter*> FWaiters;
    std::deque<TCall*> FCalls;
    std::uint64_t FChannels = 0;
    std::vector<std::uint64_t> FClosed;
};
