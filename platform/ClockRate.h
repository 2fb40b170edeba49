#pragma once
// The rate at which the audio device's clock runs against the monotonic clock, and a timeline
// that runs at it: the device's own nanoseconds, as a continuous, monotone, piecewise-linear
// function of monotonic time. The output's frame clock fits the device's rate and publishes it
// here; the millisecond clock counts on this timeline, so the timer's milliseconds are the
// device's and clicks come out whole milliseconds of its frames apart.
//
// One writer at a time (the running output's audio thread; the engine between outputs), any
// number of readers. Publishing turns the timeline to the new rate from a moment just ahead, so
// every reading already made stays true, and the last segments are kept, so that a recent past
// reading maps back exactly. The writer fills a slot no reader uses and then makes it the newest;
// a reader retries only when a slot it read was refilled meanwhile, so no reader ever waits for
// the writer (a preempted writer cannot stall the timer's spin). Nothing locks or allocates.

#include "MonoTime.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// How far off its nominal rate an audio device's clock is taken to run at most: devices are
// within a few hundred ppm, so a fit beyond this is a fault of the observations.
inline constexpr double MaxDeviceRateDeviation = 1e-3;

class TClockRate {
public:
    using TMonoSource = std::function<TMonoNs()>;

    // Nominal (the device's nanoseconds are the monotonic ones) until a rate is published.
    explicit TClockRate(TMonoSource Source = MonoNow);

    // The monotonic clock this timeline is read against (the real one but in tests).
    TMonoNs Mono() const { return FSource(); }

    // Writer: the device's frames go by Rate times as fast as nominal ones on the monotonic
    // clock (1.0001: 100 ppm fast), kept within the frame clock's bounds. Audio thread safe.
    // Answers the monotonic moment from which the timeline runs at Rate (a little ahead of
    // the present: the turn), for the frame clock to turn at the same moment. Nothing, and
    // nothing changes, while the turn to the rate published before is still ahead: with one
    // turn ahead at most, the kept segments always reach back past the present.
    std::optional<TMonoNs> Publish(double Rate) noexcept;
    double Rate() const noexcept;

    // Any thread: the device's nanoseconds at monotonic time Mono.
    std::int64_t DeviceNs(TMonoNs Mono) const noexcept;
    // Any thread: the first monotonic nanosecond at which DeviceNs reaches Device. Exact for
    // the last few seconds of the timeline (further back: extrapolated from its oldest segment).
    TMonoNs MonoAt(std::int64_t Device) const noexcept;

private:
    struct TSegment {
        TMonoNs Mono = 0;
        std::int64_t Device = 0;
        double Deviation = 0; // rate - 1: its product with the elapsed time stays small and precise
    };
    struct TSlot {
        std::atomic<TMonoNs> Mono{0};
        std::atomic<std::int64_t> Device{0};
        std::atomic<double> Deviation{0};
    };
    // Publishes come at most a few times a second: eight segments hold seconds of the past.
    static constexpr std::size_t Segments = 8;
    // A turn begins this far ahead of the writer's own reading of the clock, so that a reader
    // that took the time before the turn became visible has not passed it yet (unless the writer
    // was held this long between its reading and its stores, a few instructions). Following the
    // new rate 10 ms late moves the timeline by nanoseconds.
    static constexpr TMonoNs TurnLead = 10'000'000;

    static std::int64_t Evaluate(const TSegment& Segment, TMonoNs Mono) noexcept;
    static TMonoNs Invert(const TSegment& Segment, std::int64_t Device) noexcept;
    TSegment Load(std::uint64_t Index) const noexcept;
    template <class TCovers> TSegment NewestWhere(TCovers Covers) const noexcept;

    TMonoSource FSource;
    std::atomic<std::uint64_t> FNewest{0};  // index of the newest segment, ever increasing
    std::atomic<std::uint64_t> FWriting{0}; // index of the segment the writer fills or filled last
    std::array<TSlot, Segments> FSlots;
};

// The process's own: the real engine publishes to it and the real millisecond clock follows it.
std::shared_ptr<TClockRate> SystemClockRate();
