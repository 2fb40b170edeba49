#pragma once
// The real millisecond clock: CLOCK_MONOTONIC (the timeline of MonoTime.h) in whole milliseconds,
// wrapping at 2^32. A reading R therefore names the millisecond that began at R * 10^6 ns on the
// monotonic timeline (modulo 2^32 ms), which is how BoundaryOf maps it back. On Windows it is
// timeGetTime at 1 ms resolution, mapped back by the milliseconds counted since the reading.

#include "MsClock.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class TSystemMsClock final : public TMsClock {
public:
    std::uint32_t Now() override;
    TMonoNs BoundaryOf(std::uint32_t Reading) override;
    void Attach() override {}
    void Detach() override {}
    void Wait(std::optional<std::uint32_t> Ms, const TWakeTest& Wake) override;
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
