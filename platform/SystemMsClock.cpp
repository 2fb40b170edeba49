#include "SystemMsClock.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>

#include <mmsystem.h>
#endif

namespace {

constexpr TMonoNs NsPerMs = 1'000'000;

#ifdef _WIN32
// timeGetTime counts in steps of 5 ms or more unless the process asks for 1 ms; so does Sleep.
struct TMsResolution {
    TMsResolution() { timeBeginPeriod(1); }
    ~TMsResolution() { timeEndPeriod(1); }
};
#endif

} // namespace

#ifdef _WIN32

// The system's own millisecond clock. Its readings are not derived from the monotonic
// timeline, so a boundary is placed by the milliseconds counted since it: a reading taken
// just now (the firing reading of a tick) maps to the present moment.
std::uint32_t TSystemMsClock::Now()
{
    static const TMsResolution resolution;
    return timeGetTime();
}

TMonoNs TSystemMsClock::BoundaryOf(std::uint32_t Reading)
{
    const std::uint32_t msAgo = Now() - Reading;
    return MonoNow() - TMonoNs(msAgo) * NsPerMs;
}

#else

TSystemMsClock::TSystemMsClock(std::shared_ptr<const TClockRate> Rate) : FRate(std::move(Rate)) {}

std::int64_t TSystemMsClock::DeviceMs(TMonoNs Mono) const
{
    return (FRate->DeviceNs(Mono) - SystemClockPhaseNs) / NsPerMs;
}

TMonoNs TSystemMsClock::StartOf(std::int64_t Ms) const
{
    return FRate->MonoAt(Ms * NsPerMs + SystemClockPhaseNs);
}

std::uint32_t TSystemMsClock::ReadingAt(TMonoNs Mono) const
{
    return static_cast<std::uint32_t>(DeviceMs(Mono));
}

std::uint32_t TSystemMsClock::Now()
{
    return ReadingAt(FRate->Mono());
}

TMonoNs TSystemMsClock::BoundaryOf(std::uint32_t Reading)
{
    const std::int64_t nowMs = DeviceMs(FRate->Mono());
    const std::uint32_t msAgo = static_cast<std::uint32_t>(nowMs) - Reading;
    return StartOf(nowMs - msAgo);
}

TMonoNs TSystemMsClock::WakeTimeOf(std::uint32_t Until) const
{
    const std::int64_t nowMs = DeviceMs(FRate->Mono());
    const auto ahead = static_cast<std::int32_t>(Until - static_cast<std::uint32_t>(nowMs));
    return StartOf(nowMs + ahead);
}

#endif

void TSystemMsClock::Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake)
{
    std::unique_lock lock(FLock);
    if (!Until) {
        FChanged.wait(lock, Wake);
        return;
    }
#ifdef _WIN32
    const auto ahead = static_cast<std::int32_t>(*Until - Now());
    FChanged.wait_for(lock, std::chrono::milliseconds(ahead > 0 ? ahead : 0), Wake);
#else
    // Absolute timeouts on the monotonic clock (the steady clock is CLOCK_MONOTONIC): the wake-up
    // is aimed at the very start of the reading's millisecond, whatever part of the present
    // millisecond has passed. A rate published meanwhile moves that start by nanoseconds, which
    // the sleep margin absorbs.
    auto sleepTo = [&](TMonoNs At) {
        return FChanged.wait_until(lock, std::chrono::steady_clock::time_point{std::chrono::nanoseconds(At)}, Wake);
    };
    const TMonoNs lead = WakeTimeOf(*Until) - SystemWakeLeadNs;
    if (FRate->Mono() < lead && sleepTo(lead))
        return;
    sleepTo(WakeTimeOf(*Until));
#endif
}

void TSystemMsClock::Relax(const TWakeTest&)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void TSystemMsClock::Notify()
{
    // Taking the lock orders the caller's atomic writes before any waiter's next check of Wake.
    { std::lock_guard lock(FLock); }
    FChanged.notify_all();
}

std::shared_ptr<TSystemMsClock> SystemMsClock()
{
#ifdef _WIN32
    static const auto clock = std::make_shared<TSystemMsClock>();
#else
    static const auto clock = std::make_shared<TSystemMsClock>(SystemClockRate());
#endif
    return clock;
}
