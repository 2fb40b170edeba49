#include "ClockRate.h"

#include <algorithm>
#include <cmath>

namespace {

// The bounds the frame clock keeps its frame length in (nominal times 1 -+ the deviation).
constexpr double MinRate = 1 / (1 + MaxDeviceRateDeviation);
constexpr double MaxRate = 1 / (1 - MaxDeviceRateDeviation);

} // namespace

TClockRate::TClockRate(TMonoSource Source) : FSource(std::move(Source)) {}

// writer
std::optional<TMonoNs> TClockRate::Publish(double Rate) noexcept
{
    const double deviation = std::clamp(Rate, MinRate, MaxRate) - 1;
    const std::uint64_t newest = FNewest.load(std::memory_order_relaxed);
    const TSegment last = Load(newest);
    const TMonoNs now = FSource();
    if (deviation == last.Deviation)
        return std::max(now, last.Mono);
    if (now < last.Mono)
        return std::nullopt;
    // Announced before the slot is touched: a reader that sees any of the new values sees this.
    const std::uint64_t next = newest + 1;
    FWriting.store(next, std::memory_order_relaxed);
    const TMonoNs turn = now + TurnLead;
    TSlot& slot = FSlots[next % Segments];
    slot.Mono.store(turn, std::memory_order_release);
    slot.Device.store(Evaluate(last, turn), std::memory_order_release);
    slot.Deviation.store(deviation, std::memory_order_release);
    FNewest.store(next, std::memory_order_release);
    return turn;
}

double TClockRate::Rate() const noexcept
{
    return 1 + NewestWhere([](const TSegment&) { return true; }).Deviation;
}

std::int64_t TClockRate::DeviceNs(TMonoNs Mono) const noexcept
{
    return Evaluate(NewestWhere([Mono](const TSegment& Segment) { return Segment.Mono <= Mono; }), Mono);
}

// The segment before the one that begins at Device exactly is taken, so the answer is the first
// nanosecond of the whole timeline that reaches Device, not only of the newer segment.
TMonoNs TClockRate::MonoAt(std::int64_t Device) const noexcept
{
    return Invert(NewestWhere([Device](const TSegment& Segment) { return Segment.Device < Device; }), Device);
}

std::int64_t TClockRate::Evaluate(const TSegment& Segment, TMonoNs Mono) noexcept
{
    const TMonoNs elapsed = Mono - Segment.Mono;
    return Segment.Device + elapsed + std::llround(static_cast<double>(elapsed) * Segment.Deviation);
}

// The first monotonic nanosecond at which the segment reaches Device: the estimate is off by a
// nanosecond or so, and Evaluate never decreases, so a step or two settles it.
TMonoNs TClockRate::Invert(const TSegment& Segment, std::int64_t Device) noexcept
{
    TMonoNs mono = Segment.Mono + std::llround(static_cast<double>(Device - Segment.Device) / (1 + Segment.Deviation));
    while (Evaluate(Segment, mono) < Device)
        ++mono;
    while (Evaluate(Segment, mono - 1) >= Device)
        --mono;
    return mono;
}

TClockRate::TSegment TClockRate::Load(std::uint64_t Index) const noexcept
{
    // Acquire, so that the check of FWriting after them is not made before them.
    const TSlot& slot = FSlots[Index % Segments];
    return {slot.Mono.load(std::memory_order_acquire), slot.Device.load(std::memory_order_acquire),
            slot.Deviation.load(std::memory_order_acquire)};
}

// The newest kept segment that Covers accepts, else the oldest kept. Readers keep off the slot
// the writer fills next, so a write under way never sends them round again; only a slot refilled
// while they read it does (the writer published again and again meanwhile).
template <class TCovers> TClockRate::TSegment TClockRate::NewestWhere(TCovers Covers) const noexcept
{
    for (;;) {
        const std::uint64_t newest = FNewest.load(std::memory_order_acquire);
        const std::uint64_t oldest = newest - std::min<std::uint64_t>(newest, Segments - 2);
        std::uint64_t index = newest;
        TSegment segment = Load(index);
        while (index > oldest && !Covers(segment))
            segment = Load(--index);
        if (FWriting.load(std::memory_order_acquire) < index + Segments)
            return segment;
    }
}

std::shared_ptr<TClockRate> SystemClockRate()
{
    static const auto rate = std::make_shared<TClockRate>();
    return rate;
}
