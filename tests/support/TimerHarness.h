#pragma once
// Drives TSuperTimer deterministically from a test's own thread, which plays the GUI thread.
//
//     TTimerHarness harness(1000);                    // the fake clock reads 1000 ms
//     TSuperTimer* timer = harness.NewTimer(owner);   // or: new TSuperTimer(owner,
//                                                     //   harness.Clock(), harness.HandOver())
//     timer->SetInterval(250);
//     timer->SetEnabled(true);
//     harness.AdvanceTo(1750);                        // ticks fire at 1250, 1500 and 1750
//
// AdvanceTo(T) moves the clock forward to T one wake-up at a time (every reading at which a
// sleeping or spinning worker wakes) and runs on the calling thread every tick that becomes due,
// in order (ticks of several timers due at the same reading in the order the timers were made);
// it returns when the clock reads T and every worker is at rest again (in its sleep, its spin or
// parked). Between calls nothing happens: the workers wait for the clock. OnTimer handlers
// run inside AdvanceTo, on the test's thread, and may change the timer as on the GUI thread; an
// exception that escapes one comes out of AdvanceTo (the timer runs on, as after a GUI-thread
// handler that failed).
//
// The clock only moves forward, wrapping at 2^32, so it can be placed just before 2^31 or 2^32
// (Set) and driven across. A worker that does not come to rest within 10 s of real time makes
// AdvanceTo throw std::runtime_error instead of hanging the test.
//
// Create the harness on the test's thread, and let it outlive the timers made with it.

#include "FakeMsClock.h"
#include "HandOver.h"
#include "SuperTimer.h"

#include <cstdint>
#include <memory>

class TTimerHarness {
public:
    // The workers keep the real clock's sleep margin before each deadline, or the one given.
    explicit TTimerHarness(std::uint32_t StartMs = 0, std::uint32_t SleepMarginMs = SystemSleepMarginMs);

    std::shared_ptr<TMsClock> Clock() const { return FClock; }
    // A fresh hand-over for each timer.
    std::shared_ptr<THandOver> HandOver() const;
    // A timer on this harness, owned by Owner (with no owner the caller deletes it).
    TSuperTimer* NewTimer(TComponent* Owner = nullptr) const;

    std::uint32_t Now() const { return FClock->Now(); }
    void AdvanceTo(std::uint32_t Ms) const { FClock->AdvanceTo(Ms); }
    void AdvanceBy(std::uint32_t Ms) const { FClock->AdvanceTo(Now() + Ms); }
    // Moves the clock to Ms in one jump (forward, wrapping), without the steps in between.
    void Set(std::uint32_t Ms) const { FClock->Set(Ms); }
    // Runs the ticks already handed over, without moving the clock.
    void RunPending() const { FClock->AdvanceTo(Now()); }

    // Worker threads that have not ended yet.
    int Workers() const { return FClock->Workers(); }
    // Waits until every worker has ended; false after 10 s without.
    bool WaitForWorkersToEnd() const { return FClock->WaitForWorkersToEnd(); }

private:
    std::shared_ptr<TFakeMsClock> FClock;
};
