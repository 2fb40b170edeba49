#pragma once
// The real millisecond clock, remembering the monotonic time of its latest reading. When the
// worker hands a tick over, that reading is the one that ended its spin: the moment it fired.

#include "SystemMsClock.h"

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
    // The reading at a monotonic moment of the last few seconds (a tick's firing time, say).
    std::uint32_t ReadingAt(TMonoNs Mono) const { return FClock->ReadingAt(Mono); }

private:
    std::shared_ptr<TSystemMsClock> FClock;
    std::atomic<TMonoNs> FLastRead{0};
};
