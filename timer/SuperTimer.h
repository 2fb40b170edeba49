#pragma once
// A non-visual timer that runs OnTimer on the GUI thread at a fixed interval in milliseconds, as
// precisely as the millisecond clock allows: its own worker thread sleeps until shortly before each
// deadline (the clock's sleep margin: 50 ms on Windows, 1 ms on Linux), spins on the clock to the
// deadline and hands the tick over. Beside the
// ticks it keeps a time value in milliseconds that counts up or down while it is enabled.
//
// Every member runs on the GUI thread (the thread of the hand-over).

#include "Component.h"
#include "HandOver.h"
#include "MonoTime.h"
#include "MsClock.h"
#include "ThreadBoost.h"
#include "ThreadPriority.h"
#include "TimerThread.h"

#include <cstdint>
#include <memory>

class TSuperTimer : public TComponent {
public:
    // The system clock, and the hand-over to the Qt event loop of the creating (GUI) thread
    // (in builds with QtCore).
    explicit TSuperTimer(TComponent* AOwner);
    TSuperTimer(TComponent* AOwner, std::shared_ptr<TMsClock> Clock, std::shared_ptr<THandOver> HandOver);
    // Never waits on the worker: a tick whose hand-over is under way is withdrawn (it does not run
    // against the destroyed timer), and the released worker ends on its own.
    ~TSuperTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    std::uint16_t Interval() const { return FWorker->Interval; }
    void SetInterval(std::uint16_t Value);
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority Value);
    bool CountDown() const { return FCountDown; }
    void SetCountDown(bool Value);

    TNotifyEvent OnTimer;
    TNotifyEvent OnStop;

    // The time value divided by the interval, truncated toward zero; 0 while the interval is 0.
    std::int32_t Ticks() const;
    // During OnTimer: the monotonic time of the start of the millisecond whose reading ended this
    // tick's spin. Neither the hand-over nor a worker preempted within that millisecond moves it.
    TMonoNs FiringTime() const { return FFiringTime; }

    // Not published. The time value as of the last tick; setting it while enabled restarts the
    // count from the new value (so a count-down can start from a duration).
    std::int32_t TimeValue() const { return FTimeValue; }
    void SetTimeValue(std::int32_t Value);
    // The number of intervals after which the stop rule ends the timer; -1 (no limit) by default.
    std::int32_t TickLimit() const { return FTickLimit; }
    void SetTickLimit(std::int32_t Value) { FTickLimit = Value; }

    // The tick, run on the GUI thread: OnTimer, then the stop rule.
    virtual void DoTimer();

private:
    friend class TTimerThread;
    // The tick's bookkeeping, on the GUI thread as the hand-over runs, then DoTimer.
    void Fire(const TTimerTick& Tick);
    void StartClock();
    bool KeepsRunning() const;

    bool FEnabled = false;
    TThreadPriority FThreadPriority = tpHigher;
    std::int32_t FTimeValue = 0;
    bool FCountDown = false;
    std::int32_t FTickLimit = -1;
    std::int32_t FBaseTime = 0;
    std::uint32_t FStartReading = 0;
    TMonoNs FFiringTime = 0;
    std::shared_ptr<TMsClock> FClock;
    std::shared_ptr<THandOver> FHandOver;
    // Holds the interval and the next deadline, which the worker reads.
    std::shared_ptr<TTimerThread> FWorker;
    // The GUI thread, raised while the timer runs at a raised step: the worker waits for it at
    // every tick.
    TThreadBoost FGuiBoost;
};
