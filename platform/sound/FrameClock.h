#pragma once
// Maps output frames to monotonic time and back, from what the output observes at each
// callback. Runs on the audio thread only: arithmetic, no locks, no allocation.
//
// The observations are late by the callback's wake-up jitter and never early, so the
// clock follows their lower envelope: each quarter second (and at least 16 callbacks)
// keeps its earliest observation, and a straight line is fitted through the last 64 of
// those (16 seconds with small blocks), which averages out the envelope's own wander and
// tracks a device clock that runs slightly off its nominal rate. Right after it anchors,
// the mapping is that line; once settled, it goes on without a jump from each window to
// the next and meets the line by its rate over two seconds, so that its rate (which the
// millisecond clock follows) is the rate at which the clicks really move on, and clicks
// spaced by the device's milliseconds stay a whole number of frames apart while the fit's
// phase moves. Within a window the mapping does not change, so the buffer size adds no
// jitter to the clicks. A jump far beyond jitter (an underrun, a stalled device)
// re-anchors at once. The clock never reads the wall clock, so a step of the system time
// cannot move a click.

#include "MonoTime.h"

#include <array>
#include <cstddef>
#include <cstdint>

class TFrameClock {
public:
    void Reset(int Rate) noexcept;
    // The frames stood still for a while (a paused output): the next observation anchors
    // the clock anew; the fitted rate is kept.
    void Resume() noexcept { FCount = 0; }

    // Frame is heard at about DacTime (monotonic), observed no earlier than the truth.
    void Observe(std::int64_t Frame, TMonoNs DacTime) noexcept;

    TMonoNs TimeAt(std::int64_t Frame) const noexcept;
    // The frame heard nearest to Time.
    std::int64_t FrameAt(TMonoNs Time) const noexcept;
    // How many times as fast as nominal ones the mapping takes the device's frames to go by
    // (1 until fitted).
    double Rate() const noexcept { return FNominalNsPerFrame / FNsPerFrame; }

private:
    struct TPoint {
        std::int64_t Frame = 0;
        TMonoNs Time = 0;
    };
    static constexpr std::size_t MaxPoints = 64; // 16 s of windows

    void Restart(TPoint Point) noexcept;
    void CloseWindow(std::int64_t Frame) noexcept;
    void Fit() noexcept;
    double Bounded(double NsPerFrame) const noexcept;

    int FRate = 48000;
    double FNominalNsPerFrame = 0;
    double FNsPerFrame = 0;    // the mapping's
    double FFitNsPerFrame = 0; // the fit's, kept when the clock anchors anew
    std::int64_t FBaseFrame = 0;
    TMonoNs FBaseTime = 0;

    std::array<TPoint, MaxPoints> FPoints{};
    std::size_t FCount = 0;
    std::size_t FNext = 0;
    int FWindows = 0;

    std::int64_t FWindowStart = 0;
    TMonoNs FWindowMin = 0;
    int FWindowCount = 0;
    TPoint FWindowPoint;
};
