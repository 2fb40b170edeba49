#include "SystemMsClock.h"

#include <chrono>

namespace {

constexpr TMonoNs NsPerMs = 1'000'000;

} // namespace

std::uint32_t TSystemMsClock::Now()
{
    return static_cast<std::uint32_t>(MonoNow() / NsPerMs);
}

TMonoNs TSystemMsClock::BoundaryOf(std::uint32_t Reading)
{
    const TMonoNs nowMs = MonoNow() / NsPerMs;
    const std::uint32_t msAgo = static_cast<std::uint32_t>(nowMs) - Reading;
    return (nowMs - msAgo) * NsPerMs;
}

void TSystemMsClock::Wait(std::optional<std::uint32_t> Ms, const TWakeTest& Wake)
{
    std::unique_lock lock(FLock);
    if (!Ms) {
        FChanged.wait(lock, Wake);
        return;
    }
    FChanged.wait_for(lock, std::chrono::milliseconds(*Ms), Wake);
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

std::shared_ptr<TMsClock> SystemMsClock()
{
    static const auto clock = std::make_shared<TSystemMsClock>();
    return clock;
}
