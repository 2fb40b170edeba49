#pragma once
// The real millisecond clock: CLOCK_MONOTONIC (the timeline of MonoTime.h) in whole milliseconds,
// wrapping at 2^32. A reading R therefore names the millisecond that began at R * 10^6 ns on the
// monotonic timeline (modulo 2^32 ms), which is how BoundaryOf maps it back. On Windows it is
// timeGetTime at 1 ms resolution, mapped back by the milliseconds counted since the reading.

#include "MsClock.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// How long before a reading the clock's Wait must be asked to end, so that the waiter is awake by
// the start of that reading's millisecond.
#ifdef _WIN32
// The system's ordinary sleep counts in whole ticks of the system timer (1 ms at the resolution
// this clock asks for, coarser when the system grants it late), and a waking thread waits for its
// turn on top: 50 ms absorbs both.
inline constexpr std::uint32_t SystemSleepMarginMs = 50;
#else
// The wait ends by an absolute timeout on the monotonic clock (a high-resolution timer), so it is
// late only by the timer slack and the scheduler's wake-up. bench/timer/sleep_bench measured
// 0.1 ms at the median, for an absolute clock_nanosleep and for this wait alike, at nice 0 and
// -10, with and without every core busy (15 processors, a VM). 2 ms is twenty times that, and
// costs at most 2 ms of spin per interval (12 % of a core at 17 ms ticks). A thread kept from
// the processor longer (preempted, or its virtual processor descheduled: the p99 reached
// 10-30 ms on that loaded VM) times its tick at the deadline all the same (see TimerThread.cpp).
inline constexpr std::uint32_t SystemSleepMarginMs = 2;
#endif

class TSystemMsClock final : public TMsClock {
public:
    std::uint32_t Now() override;
    TMonoNs BoundaryOf(std::uint32_t Reading) override;
    void Attach() override {}
    void Detach() override {}
    void Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake) override;
    std::uint32_t SleepMarginMs() const override { return SystemSleepMarginMs; }
    void Relax(const TWakeTest& Wake) override;
    void Notify() override;

private:
    // Guards nothing but the sleep of the waiters, so that a Notify is never lost between a
    // waiter's check of Wake and its sleep.
    std::mutex FLock;
    std::condition_variable FChanged;
};

// The clock every timer shares unless a test injects its own.
std::shared_ptr<TMsClock> SystemMsClock();
