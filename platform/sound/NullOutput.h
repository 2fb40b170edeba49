#pragma once
// An output with no device: a thread of its own pulls blocks in real time, paced by the
// monotonic clock, and throws them away. It keeps the timeline when no device can be
// opened or when tests and special set-ups ask for silence (CADENTIX_AUDIO=null).

#include "AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <thread>

class TNullOutput final : public TAudioOutput {
public:
    explicit TNullOutput(int Rate = 48000, int Channels = 2, int BlockFrames = 256);
    ~TNullOutput() override;

    int Rate() const override { return FRate; }
    int Channels() const override { return FChannels; }
    TMonoNs OutputDelay() const override;
    std::string Name() const override { return "null"; }
    void Start(TAudioSource& Source) override;
    void Stop() override;
    bool Healthy() const override { return true; }

    // When Frame is "heard": its block's deadline plus one block of latency. Valid once started.
    TMonoNs FrameTime(std::int64_t Frame) const;

private:
    void Run(TAudioSource& Source);

    int FRate;
    int FChannels;
    int FBlockFrames;
    TMonoNs FStart = 0;
    std::atomic<bool> FRunning{false};
    std::thread FThread;
};
