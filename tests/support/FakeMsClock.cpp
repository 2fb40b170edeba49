/*
 * Simulates time under one lock: workers block in Wait until the test moves the clock or their
 * wake test holds, or in Hand until the test runs their call, and FBusy counts the attached ones
 * that do neither. AdvanceTo and Set let Settle bring that count to zero and empty the call queue,
 * then MoveTo releases the waiters that are due. A blocked worker's record lives on its own stack,
 * and its Released flag ends the block.
 */
#include "FakeMsClock.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

constexpr TMonoNs NsPerMs = 1'000'000;
// A worker that does not come to rest within this real time is taken to be stuck.
constexpr auto StuckAfter = std::chrono::seconds(10);

bool Reached(std::uint32_t Reading, std::uint32_t Until)
{
    // The signed difference keeps the order across the wrap while the two lie less than 2^31
    // apart: reading 5 against 0xFFFFFFFB gives 10, so it is reached.
    return static_cast<std::int32_t>(Reading - Until) >= 0;
}

} // namespace

TFakeMsClock::TFakeMsClock(std::uint32_t StartMs, std::uint32_t SleepMarginMs)
    : FGuiThread(std::this_thread::get_id())
    , FSleepMarginMs(SleepMarginMs)
    , FFullMs(StartMs)
{
}

std::uint32_t TFakeMsClock::Now()
{
    std::lock_guard lock(FLock);
    return static_cast<std::uint32_t>(FFullMs);
}

TMonoNs TFakeMsClock::BoundaryOf(std::uint32_t Reading)
{
    std::lock_guard lock(FLock);
    // Taken modulo 2^32, so Reading must not lie ahead of the clock: at 2^32 + 5 the reading
    // 0xFFFFFFFE is 7 ms ago and maps to 2^32 - 2.
    const std::uint32_t msAgo = static_cast<std::uint32_t>(FFullMs) - Reading;
    return static_cast<TMonoNs>(FFullMs - msAgo) * NsPerMs;
}

void TFakeMsClock::Attach()
{
    std::lock_guard lock(FLock);
    ++FAttached;
    ++FBusy;
}

void TFakeMsClock::Detach()
{
    {
        std::lock_guard lock(FLock);
        --FAttached;
        --FBusy;
    }
    FChanged.notify_all();
}

void TFakeMsClock::Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake)
{
    std::unique_lock lock(FLock);
    // Tested under the lock that Notify takes, so a wake-up cannot slip in between this test and
    // the queuing. Wake runs with the lock held and must not call the clock.
    if (Wake() || (Until && Reached(static_cast<std::uint32_t>(FFullMs), *Until)))
        return;
    TWaiter waiter{};
    waiter.Wake = &Wake;
    waiter.Until = Until;
    FWaiters.push_back(&waiter);
    Rest(lock, waiter.Released);
    std::erase(FWaiters, &waiter);
}

void TFakeMsClock::Relax(const TWakeTest& Wake)
{
    Wait(Now() + 1, Wake);
}

void TFakeMsClock::Notify()
{
    {
        std::lock_guard lock(FLock);
        // A released waiter stays listed until its thread runs again, and releasing it twice would
        // count it busy twice.
        for (TWaiter* waiter : FWaiters)
            if (!waiter->Released && (*waiter->Wake)())
                Release(waiter->Released);
    }
    FChanged.notify_all();
}

void TFakeMsClock::Rest(std::unique_lock<std::mutex>& Lock, bool& Released)
{
    --FBusy;
    FChanged.notify_all();
    FChanged.wait(Lock, [&] { return Released; });
}

// Whoever releases a resting worker counts it busy at once, so the GUI thread never mistakes a
// worker that has been woken but not yet scheduled for one at rest.
void TFakeMsClock::Release(bool& Released)
{
    Released = true;
    ++FBusy;
}

void TFakeMsClock::MoveTo(std::uint32_t Ms)
{
    // Adds the forward distance: from 0xFFFFFFFE to 3 is 5 ms, so a lower Ms means a wrap, not a
    // step back.
    FFullMs += static_cast<std::uint32_t>(Ms - static_cast<std::uint32_t>(FFullMs));
    for (TWaiter* waiter : FWaiters)
        if (!waiter->Released && waiter->Until && Reached(Ms, *waiter->Until))
            Release(waiter->Released);
    FChanged.notify_all();
}

std::uint32_t TFakeMsClock::NextStop(std::uint32_t Target) const
{
    const auto now = static_cast<std::uint32_t>(FFullMs);
    std::uint32_t ahead = Target - now;
    for (const TWaiter* waiter : FWaiters)
        if (!waiter->Released && waiter->Until)
            ahead = std::min(ahead, static_cast<std::uint32_t>(*waiter->Until - now));
    return now + ahead;
}

void TFakeMsClock::Settle(std::unique_lock<std::mutex>& Lock)
{
    for (;;) {
        if (!FChanged.wait_for(Lock, StuckAfter, [this] { return FBusy == 0; }))
            throw std::runtime_error("a timer worker did not come to rest");
        if (FCalls.empty())
            return;
        // Every worker rests, so every call of this reading is queued: they run in the order
        // their hand-overs were opened, not in the order the system happened to schedule the
        // workers, so a test can tell which of two ticks due together runs first.
        const auto first = std::ranges::min_element(FCalls, {}, &TCall::Channel);
        TCall* call = *first;
        // Taken off the queue before it runs, so a Close from inside the operation cannot release
        // it a second time. The lock is dropped because the operation may call the clock.
        FCalls.erase(first);
        Lock.unlock();
        try {
            (*call->Operation)();
        } catch (...) {
            // The worker is released as if its call had returned normally, or it would stay
            // blocked in Hand after the exception has left.
            Lock.lock();
            call->Ran = true;
            Release(call->Released);
            FChanged.notify_all();
            throw;
        }
        Lock.lock();
        call->Ran = true;
        Release(call->Released);
        FChanged.notify_all();
    }
}

void TFakeMsClock::AdvanceTo(std::uint32_t Ms)
{
    std::unique_lock lock(FLock);
    for (;;) {
        // Settling before the comparison runs calls already queued even when the clock reads Ms.
        Settle(lock);
        if (static_cast<std::uint32_t>(FFullMs) == Ms)
            return;
        MoveTo(NextStop(Ms));
    }
}

void TFakeMsClock::Set(std::uint32_t Ms)
{
    std::unique_lock lock(FLock);
    Settle(lock);
    MoveTo(Ms);
    Settle(lock);
}

int TFakeMsClock::Workers()
{
    std::lock_guard lock(FLock);
    return FAttached;
}

bool TFakeMsClock::WaitForWorkersToEnd()
{
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, StuckAfter, [this] { return FAttached == 0; });
}

std::uint64_t TFakeMsClock::OpenChannel()
{
    std::lock_guard lock(FLock);
    return ++FChannels;
}

bool TFakeMsClock::Hand(std::uint64_t Channel, const std::function<void()>& Operation)
{
    std::unique_lock lock(FLock);
    if (std::ranges::find(FClosed, Channel) != FClosed.end())
        return false;
    TCall call{Channel, &Operation};
    FCalls.push_back(&call);
    Rest(lock, call.Released);
    // False here means that Close released the call unrun.
    return call.Ran;
}

void TFakeMsClock::Close(std::uint64_t Channel)
{
    {
        std::lock_guard lock(FLock);
        FClosed.push_back(Channel);
        for (auto it = FCalls.begin(); it != FCalls.end();) {
            if ((*it)->Channel != Channel) {
                ++it;
                continue;
            }
            Release((*it)->Released);
            it = FCalls.erase(it);
        }
    }
    FChanged.notify_all();
}
