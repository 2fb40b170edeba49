#pragma once
// The worker of one TSuperTimer: sleeps until the clock's sleep margin before each deadline (50 ms
// on Windows, 1 ms on Linux), spins on the millisecond clock to the deadline and hands the tick to
// the GUI thread, waiting there until it has run.
//
// The words the worker reads each cycle live here rather than in the timer, so that a worker still
// finishing its cycle after its timer has gone reads nothing freed. The GUI thread writes them all;
// the worker only reads them. The worker writes no timer state at all: the bookkeeping of a tick
// (next deadline, time value, firing time) is done on the GUI thread as the tick runs, from the
// reading the worker hands over.

#include "HandOver.h"
#include "Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TSuperTimer;

// The reading at or after which the next tick fires, and the enable it was set under.
struct TTimerDeadline {
    std::uint32_t Reading = 0;
    std::uint32_t Epoch = 0;
};

// What the worker hands over: the reading that ended its spin, which enable it belonged to, and
// the monotonic time at which that reading's millisecond began.
struct TTimerTick {
    std::uint32_t Now = 0;
    std::uint32_t Epoch = 0;
    TMonoNs At = 0;
};

class TTimerThread final : public TThread {
public:
    TTimerThread(TSuperTimer* ATimer, std::shared_ptr<TMsClock> AClock, std::shared_ptr<THandOver> AHandOver);

    // Written by the GUI thread, read by the worker every cycle.
    std::atomic<std::uint16_t> Interval{1000};
    // Read once as the body starts.
    std::atomic<TThreadPriority> Priority{tpHigher};

    // The next deadline, written by the GUI thread (at an enable and as each tick runs), read by
    // the worker as it spins. Its epoch counts the enables, so a tick that fired before the latest
    // enable leaves that enable's deadline alone; the two are one word, so the worker never pairs
    // a deadline with the epoch of another.
    TTimerDeadline Deadline() const;
    void SetDeadline(TTimerDeadline Value);

protected:
    void Execute() override;

private:
    // Every step returns false when the worker was interrupted (parked or asked to end).
    bool SleepToMargin();
    bool SpinToDeadline();
    // The reading a tick that the spin saw coming is timed at.
    std::uint32_t FiringReading(std::uint32_t Now, std::uint32_t Deadline) const;
    void HandOverTick();

    TSuperTimer* FTimer; // touched only on the GUI thread, inside the hand-over
    std::shared_ptr<THandOver> FHandOver;
    TTimerTick FTick; // written by the worker before each hand-over, read by the GUI thread during it
    const std::function<void()> FRunTick;
    // The enable a sleep began under: a newer one (disabled and enabled again during the sleep)
    // ends the sleep, so the fresh cycle sleeps from the new enable instead of spinning to it.
    std::atomic<std::uint64_t> FDeadline{0};
    std::atomic<std::uint32_t> FSleepEpoch{0};
    // The reading before this cycle's sleep was short of the deadline (worker only).
    bool FShortOfDeadline = false;
    const TWakeTest FWakeFromSleep;
};
