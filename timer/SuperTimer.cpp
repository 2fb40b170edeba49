#include "SuperTimer.h"

#include "SystemMsClock.h"

#include <algorithm>

#ifdef CADENTIX_QT_HANDOVER
#include "QtHandOver.h"

TSuperTimer::TSuperTimer(TComponent* AOwner)
    : TSuperTimer(AOwner, SystemMsClock(), std::make_shared<TQtHandOver>())
{
}
#endif

TSuperTimer::TSuperTimer(TComponent* AOwner, std::shared_ptr<TMsClock> Clock, std::shared_ptr<THandOver> HandOver)
    : TComponent(AOwner)
    , FClock(std::move(Clock))
    , FHandOver(std::move(HandOver))
    , FWorker(std::make_shared<TTimerThread>(this, FClock, FHandOver))
{
}

TSuperTimer::~TSuperTimer()
{
    SetEnabled(false);
    FHandOver->Withdraw();
    FWorker->Terminate();
}

void TSuperTimer::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    // An interval of 0 stands for a stopped timer: enabling it is refused, so ticks never come
    // back to back.
    if (Value && Interval() == 0)
        return;
    FEnabled = Value;
    if (!Value) {
        FWorker->Suspend();
        FGuiBoost.Lower();
        return;
    }
    FGuiBoost.Raise(FThreadPriority);
    StartClock();
    FWorker->SetDeadline({FStartReading + Interval(), FWorker->Deadline().Epoch + 1});
    FWorker->Resume();
}

void TSuperTimer::SetInterval(std::uint16_t Value)
{
    if (Value == Interval())
        return;
    if (Value == 0)
        SetEnabled(false);
    // The pending tick keeps its deadline; the following ones use the new interval.
    FWorker->Interval = Value;
}

void TSuperTimer::SetThreadPriority(TThreadPriority Value)
{
    if (Value == FThreadPriority)
        return;
    FThreadPriority = Value;
    FWorker->Priority = Value;
    FWorker->SetPriority(Value);
    if (FEnabled)
        FGuiBoost.Raise(Value);
}

void TSuperTimer::SetCountDown(bool Value)
{
    if (Value == FCountDown)
        return;
    FCountDown = Value;
    if (FEnabled)
        StartClock();
}

void TSuperTimer::SetTimeValue(std::int32_t Value)
{
    FTimeValue = Value;
    if (FEnabled)
        StartClock();
}

std::int32_t TSuperTimer::Ticks() const
{
    // An interval of 0 (a stopped timer, or a tick handed over just before it was set) counts no
    // ticks instead of dividing by zero.
    const std::int32_t interval = Interval();
    return interval == 0 ? 0 : FTimeValue / interval;
}

void TSuperTimer::DoTimer()
{
    if (OnTimer)
        OnTimer(this);
    if (KeepsRunning())
        return;
    SetEnabled(false);
    if (OnStop)
        OnStop(this);
}

void TSuperTimer::Fire(const TTimerTick& Tick)
{
    // The next deadline counts from the moment this tick fired, so lateness is never made up and
    // ticks never come in a burst. A tick that fired before the latest enable leaves the deadline
    // of that enable in place.
    if (Tick.Epoch == FWorker->Deadline().Epoch)
        FWorker->SetDeadline({Tick.Now + Interval(), Tick.Epoch});
    // A reading from before the clock was last started (a tick that fired just before an enable or
    // a change of direction) adds nothing.
    const std::int32_t elapsed = std::max<std::int32_t>(0, static_cast<std::int32_t>(Tick.Now - FStartReading));
    FTimeValue = FCountDown ? FBaseTime - elapsed : FBaseTime + elapsed;
    FFiringTime = Tick.At;
    DoTimer();
}

void TSuperTimer::StartClock()
{
    FBaseTime = FTimeValue;
    FStartReading = FClock->Now();
}

bool TSuperTimer::KeepsRunning() const
{
    if (FCountDown)
        return Ticks() > FTickLimit && FTimeValue > 0;
    return Ticks() < FTickLimit || FTickLimit <= 0;
}
