#pragma once
// The fixed delay from a start request to its first sample being heard, shared by every
// output. A request made at time T reaches the audio thread by the next callback, at
// most one block later, and that callback's first frame is heard one output latency
// after it runs. On top comes a safety margin of 10 ms, which absorbs the callback's
// wake-up jitter, the frame clock's settling and a GUI thread that runs a tick late:
// a request later than that is played at once rather than on time.

#include "MonoTime.h"

#include <cstdint>

inline TMonoNs FrameNs(std::int64_t Frames, int Rate)
{
    // Split so that a program running for months does not overflow.
    return Frames / Rate * 1'000'000'000 + Frames % Rate * 1'000'000'000 / Rate;
}

constexpr TMonoNs OutputDelayMargin = 10'000'000;

inline TMonoNs FixedOutputDelay(TMonoNs Latency, int BlockFrames, int Rate)
{
    return Latency + FrameNs(BlockFrames, Rate) + OutputDelayMargin;
}
