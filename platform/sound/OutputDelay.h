#pragma once
// The fixed delay from a start request to its first sample being heard, shared by every
// output. A request made at time T reaches the audio thread by the next callback, at
// most one block later, and that callback's first frame is heard one output latency
// after it runs. On top comes a safety margin of 20 ms, which absorbs the callback's
// wake-up jitter, the frame clock's settling and a GUI thread that runs a tick up to
// 20 ms late (a repaint storm, a slow dialog): a metronome's clicks are judged by their
// spacing, not by their latency, so a few more milliseconds of delay buy exact spacing.
// A request later than that is played at once rather than on time.

#include "MonoTime.h"

#include <cstdint>
#include <numeric>

inline TMonoNs FrameNs(std::int64_t Frames, int Rate)
{
    // Split so that a program running for months does not overflow.
    return Frames / Rate * 1'000'000'000 + Frames % Rate * 1'000'000'000 / Rate;
}

constexpr TMonoNs OutputDelayMargin = 20'000'000;

inline TMonoNs FixedOutputDelay(TMonoNs Latency, int BlockFrames, int Rate)
{
    return Latency + FrameNs(BlockFrames, Rate) + OutputDelayMargin;
}

// The block a device is asked to pull: a whole number of milliseconds of at least
// MinMs, in whole frames (at 44.1 kHz that takes steps of 10 ms). A sound server that
// paces itself by its own timer keeps exact time only over whole milliseconds:
// PulseAudio's null sink, fed blocks of 6.25 or 6.5 ms, ran 127 and 55 ppm fast against
// the monotonic clock, and the clicks placed on that clock came out that much too far
// apart in its samples; fed blocks of 5, 6, 7, 30, 40 or 50 ms, it kept time to 1 ppm.
inline int WholeMsBlock(int Rate, int MinMs)
{
    const int stepMs = 1000 / std::gcd(Rate, 1000);
    const int ms = (MinMs + stepMs - 1) / stepMs * stepMs;
    return static_cast<int>(static_cast<std::int64_t>(Rate) * ms / 1000);
}
