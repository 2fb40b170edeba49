#include "TimerThread.h"

#include "SuperTimer.h"

#include <algorithm>

namespace {

// A worker kept from the processor for less than this (and less than the interval) as the clock
// reaches its deadline still times its tick at the deadline: the tolerance a tick held up on the
// GUI thread has.
constexpr std::uint32_t AbsenceToleranceMs = 50;

// Whether Reading has reached Deadline. The difference is taken with wrap-around and read as
// signed, so ticks are timed alike around 2^31 and around 2^32: comparing the two readings
// themselves as signed numbers would end the spin at once when the counter passes from 2^31 - 1
// to 2^31 below a deadline beyond it, and fire that tick up to a whole spin early.
bool Reached(std::uint32_t Reading, std::uint32_t Deadline)
{
    return static_cast<std::int32_t>(Reading - Deadline) >= 0;
}

} // namespace

TTimerThread::TTimerThread(TSuperTimer* ATimer, std::shared_ptr<TMsClock> AClock, std::shared_ptr<THandOver> AHandOver)
    : TThread(std::move(AClock))
    , FTimer(ATimer)
    , FHandOver(std::move(AHandOver))
    , FRunTick([this] { FTimer->Fire(FTick); })
    , FWakeFromSleep([this] { return Interrupted() || Deadline().Epoch != FSleepEpoch; })
{
}

TTimerDeadline TTimerThread::Deadline() const
{
    const std::uint64_t word = FDeadline;
    return {static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32)};
}

void TTimerThread::SetDeadline(TTimerDeadline Value)
{
    FDeadline = static_cast<std::uint64_t>(Value.Epoch) << 32 | Value.Reading;
}

void TTimerThread::Execute()
{
    SetPriority(Priority);
    // Parked from any step, the worker begins a fresh cycle once resumed: it sleeps again from the
    // moment of the enable, so the first tick is due at the enabling time plus the interval.
    while (Park()) {
        if (SleepToMargin() && SpinToDeadline())
            HandOverTick();
    }
}

bool TTimerThread::SleepToMargin()
{
    // The sleep ends the clock's margin before the deadline, so the spin that follows absorbs how
    // late the sleep may wake. It counts from the deadline, not from the end of the hand-over, so
    // a tick held up on the GUI thread shortens the sleep instead of moving the next tick; an
    // interval no longer than the margin is never slept.
    const TTimerDeadline deadline = Deadline();
    const std::uint32_t wake = deadline.Reading - Clock().SleepMarginMs();
    const std::uint32_t now = Clock().Now();
    FShortOfDeadline = !Reached(now, deadline.Reading);
    if (Reached(now, wake))
        return !Interrupted();
    FSleepEpoch = deadline.Epoch;
    Clock().Wait(wake, FWakeFromSleep);
    return !FWakeFromSleep();
}

bool TTimerThread::SpinToDeadline()
{
    // A reading short of the deadline has been seen, before the sleep or in the spin.
    bool waiting = FShortOfDeadline;
    for (;;) {
        const TTimerDeadline deadline = Deadline();
        const std::uint32_t now = Clock().Now();
        // A deadline replaced by an enable since it was read is not fired: the spin goes on to
        // the new one.
        if (Reached(now, deadline.Reading) && Deadline().Epoch == deadline.Epoch) {
            FTick.Now = waiting ? FiringReading(now, deadline.Reading) : now;
            FTick.Epoch = deadline.Epoch;
            return true;
        }
        if (Interrupted())
            return false;
        waiting = true;
        Relax();
    }
}

std::uint32_t TTimerThread::FiringReading(std::uint32_t Now, std::uint32_t Deadline) const
{
    // The worker saw the clock short of the deadline and next saw it past: the system took the
    // processor away from the worker (other programs keep every core busy) while the clock reached
    // the deadline, in its spin or as its sleep ended. The tick is timed at the deadline, as an uninterrupted spin would have timed
    // it, so a worker kept waiting moves no tick, just as a tick held up on the GUI thread moves
    // none. A longer absence moves the tick as lateness always does: a tick timed at its deadline
    // must still leave the next deadline ahead of the clock, so ticks never come back to back.
    const std::uint32_t tolerance = std::min<std::uint32_t>(Interval, AbsenceToleranceMs);
    return Now - Deadline < tolerance ? Deadline : Now;
}

void TTimerThread::HandOverTick()
{
    FTick.At = Clock().BoundaryOf(FTick.Now);
    // False when the timer withdrew the tick as it was destroyed; the next Park() then sees the
    // request to end.
    FHandOver->Synchronize(FRunTick);
}
