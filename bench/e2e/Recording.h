#pragma once
// Everything a recording output has played, and the true time at which each frame is heard.
// The output's audio thread is the one writer; the benchmark reads it once the output has
// stopped (or, while it runs, only frames below Frames).

#include "MonoTime.h"
#include "OutputDelay.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

struct TRecording {
    TRecording(int ARate, int AChannels, int ABlockFrames, std::int64_t CapacityFrames)
        : Rate(ARate), Channels(AChannels), BlockFrames(ABlockFrames),
          Samples(static_cast<std::size_t>(CapacityFrames * AChannels), 0.0f)
    {
    }

    // Frame F is heard at Origin + F / Rate plus the one block the device holds (on a recorded
    // sink, at the rate its clock was measured to keep).
    TMonoNs FrameTime(std::int64_t Frame) const
    {
        if (NsPerFrame > 0)
            return Origin + std::llround(static_cast<double>(Frame + BlockFrames) * NsPerFrame);
        return Origin + FrameNs(Frame + BlockFrames, Rate);
    }
    // The frame heard nearest to Time.
    std::int64_t FrameOf(TMonoNs Time) const
    {
        return std::llround(static_cast<double>(Time - FrameTime(0)) / (NsPerFrame > 0 ? NsPerFrame : 1e9 / Rate));
    }
    // How much faster than nominal the frames go by on the monotonic clock (ppm).
    double ClockPpm() const { return NsPerFrame > 0 ? (1e9 / Rate / NsPerFrame - 1) * 1e6 : 0; }
    std::int64_t Capacity() const { return static_cast<std::int64_t>(Samples.size()) / Channels; }

    const int Rate;
    const int Channels;
    const int BlockFrames;
    bool RealTime = false;                    // asks for SCHED_FIFO for the output's thread
    std::atomic<bool> GotRealTime{false};
    std::atomic<int> ThreadId{0};             // the output's thread, for its CPU time
    TMonoNs Origin = 0;                       // set as the output starts
    double NsPerFrame = 0;                    // a recorded sink's measured clock; 0: nominal
    std::vector<float> Samples;               // interleaved, allocated up front
    std::atomic<std::int64_t> Frames{0};      // frames recorded so far
    std::atomic<std::int64_t> Blocks{0};      // blocks rendered
    std::atomic<std::int64_t> LateBlocks{0};  // rendered after they were due to be heard: a device's underrun
    std::atomic<std::int64_t> LostFrames{0};  // played after the buffer was full, not kept
};
