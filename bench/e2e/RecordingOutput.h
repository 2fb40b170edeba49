#pragma once
// A sound card that keeps what it plays: a thread of its own pulls blocks in real time, paced by
// the monotonic clock as a device's interrupt would pace them, and copies every frame into a
// TRecording. It reports each block to the engine as a device callback does (its wake-up time
// plus the block it holds, jitter included), so the engine places clicks exactly as it would
// on a device, while the recording knows the true time of every frame.

#include "AudioOutput.h"
#include "Recording.h"

#include <atomic>
#include <memory>
#include <thread>

class TRecordingOutput final : public TAudioOutput {
public:
    explicit TRecordingOutput(std::shared_ptr<TRecording> Into);
    ~TRecordingOutput() override;

    int Rate() const override { return FInto->Rate; }
    int Channels() const override { return FInto->Channels; }
    // The same rule as every output: one block of latency, one block's wait, the margin.
    TMonoNs OutputDelay() const override;
    std::string Name() const override { return "recording"; }
    void Start(TAudioSource& Source) override;
    void Stop() override;
    bool Healthy() const override { return true; }

private:
    void Run(TAudioSource& Source);
    void Keep(const float* Block, std::int64_t Frame);

    std::shared_ptr<TRecording> FInto;
    std::atomic<bool> FRunning{false};
    std::thread FThread;
};
