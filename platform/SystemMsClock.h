#pragma once
// The real millisecond clock. On Linux it counts the audio device's milliseconds: whole
// milliseconds of the timeline of TClockRate, which runs at the rate the current output's frame
// clock fitted to the device (nominal, CLOCK_MONOTONIC itself, until one has), wrapping at 2^32,
// each beginning SystemClockPhaseNs after the timeline's own whole millisecond.
// The timer's intervals are then whole milliseconds of the device's frames, and clicks come out
// exact multiples of its frames per millisecond apart. A reading maps back (BoundaryOf) to the
// monotonic moment its millisecond began, and a wait sleeps to the monotonic moment its reading
// will begin at the present rate. On Windows it is timeGetTime at 1 ms resolution, mapped back by
// the milliseconds counted since the reading.

#include "ClockRate.h"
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
// late by the timer slack, the scheduler's wake-up and, on a VM, the host's scheduling of the
// virtual processor. bench/timer/sleep_bench, on a 15-processor VM shared with other work,
// measured this wait (whose last step ends the margin before the deadline) 0.05-0.13 ms late at
// the median, as root with SCHED_FIFO and as an ordinary user alike: 1 ms is seven to twenty times
// that, and costs at most 1 ms of spin per interval (6 % of a core at 17 ms ticks; 12 % at the
// 2 ms this margin was). The p99 there, 0.15-5.8 ms as the host's steal went from 0.2 to 16 %
// (6-12 ms with every core busy), is the host taking the processor, in the sleep and in the spin
// alike: timer_bench, with 2 ms and 1 ms taken in turns, saw ticks fire no later with the shorter
// spin (p99 at 17 ms ticks 2.1-2.5 ms with 2 ms, 1.3-1.7 ms with 1 ms; max 2.6-5.2 and
// 2.8-4.5 ms), as a shorter spin is exposed to it less.
// A thread kept from the processor past its deadline times its tick at the deadline all the same
// (see TimerThread.cpp), so such an absence moves no click.
inline constexpr std::uint32_t SystemSleepMarginMs = 1;

// Where a reading's millisecond begins against the monotonic milliseconds: half a millisecond
// into them. Linux's scheduler tick fires on every processor at once on whole multiples of its
// period of CLOCK_MONOTONIC (4 ms at 250 Hz, 1 ms at 1000 Hz), and its interrupt keeps a spinning
// thread off the clock for 25-80 us on a VM (more for the first tick after a long idle).
// Readings that began on those multiples put every fourth deadline (every one at intervals of a
// multiple of 4 ms) on a tick, and the spin saw it that much late: timer_bench measured 0.1 ms at
// p99, at the median for 500 ms ticks. Half a millisecond is as far from the ticks as a reading
// can begin at 100, 250 and 1000 Hz, and 0.17 ms at 300 Hz.
inline constexpr TMonoNs SystemClockPhaseNs = 500'000;

// A wait that ends more than this after it begins first sleeps to this much before its end, and
// then the rest. A processor that has been idle long wakes late now and then: on a VM whose
// virtual processor halts while idle, one sleep of 498 ms in 30 to 70 woke 2.3-2.8 ms late (the
// median 0.1 ms), past the sleep margin, while a sleep of 3 ms woke at most 1.3 ms late. The
// first sleep then has 3 ms more than the margin to absorb, and the second ends with the
// processor awake. bench/timer/sleep_bench measures both.
inline constexpr TMonoNs SystemWakeLeadNs = 3'000'000;
#endif

class TSystemMsClock final : public TMsClock {
public:
#ifndef _WIN32
    explicit TSystemMsClock(std::shared_ptr<const TClockRate> Rate);
    // The reading at monotonic time Mono (Now() reads it at the present moment).
    std::uint32_t ReadingAt(TMonoNs Mono) const;
    // The monotonic moment a Wait until Until ends at: the start of that reading's millisecond,
    // if the rate stays as it is.
    TMonoNs WakeTimeOf(std::uint32_t Until) const;
#endif
    std::uint32_t Now() override;
    TMonoNs BoundaryOf(std::uint32_t Reading) override;
    void Attach() override {}
    void Detach() override {}
    void Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake) override;
    std::uint32_t SleepMarginMs() const override { return SystemSleepMarginMs; }
    void Relax(const TWakeTest& Wake) override;
    void Notify() override;

private:
#ifndef _WIN32
    std::int64_t DeviceMs(TMonoNs Mono) const;
    // The monotonic moment device millisecond Ms begins.
    TMonoNs StartOf(std::int64_t Ms) const;

    std::shared_ptr<const TClockRate> FRate;
#endif
    // Guards nothing but the sleep of the waiters, so that a Notify is never lost between a
    // waiter's check of Wake and its sleep.
    std::mutex FLock;
    std::condition_variable FChanged;
};

// The clock every timer shares unless a test injects its own; on Linux it follows the rate the
// program's sound engine publishes (SystemClockRate).
std::shared_ptr<TSystemMsClock> SystemMsClock();
