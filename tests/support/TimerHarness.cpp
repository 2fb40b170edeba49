/*
 * Builds timers that share one fake clock, each with its own hand-over, so withdrawing one timer's
 * call leaves the others queued.
 */
#include "TimerHarness.h"

#include "TestHandOver.h"

TTimerHarness::TTimerHarness(std::uint32_t StartMs, std::uint32_t SleepMarginMs)
    : FClock(std::make_shared<TFakeMsClock>(StartMs, SleepMarginMs))
{
}

std::shared_ptr<THandOver> TTimerHarness::HandOver() const
{
    return std::make_shared<TTestHandOver>(FClock);
}

TSuperTimer* TTimerHarness::NewTimer(TComponent* Owner) const
{
    return new TSuperTimer(Owner, FClock, HandOver());
}
