#pragma once
// The real millisecond clock, remembering the monotonic time of its latest reading. When the
// worker hands a tick over, that reading is the one that ended its spin: the moment it fired.

#include "MsClock.h"

#include <atomic>
#include <memory>

class TProbeClock final : public TMsClock {
public:
    TProbeClock();

    std::uint32_t Now() override;
    TMonoNs BoundaryOf(std::uint32_t Reading) override { return FClock->BoundaryOf(Reading); }
    void Attach() override { FClock->Attach(); }
    void Detach() override { FClock->Detach(); }
    void Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake) override { FClock->Wait(Until, Wake); }
    std::uint32_t SleepMarginMs() const override { return FClock->SleepMarginMs(); }
    void Relax(const TWakeTest& Wake) override { FClock->Relax(Wake); }
    void Notify() override { FClock->Notify(); }

    TMonoNs LastRead() const { return FLastRead.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<TMsClock> FClock;
    std::atomic<TMonoNs> FLastRead{0};
};
