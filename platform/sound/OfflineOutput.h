#pragma once
// An output without a clock of its own: the test pulls frames when it likes, and frame F
// is heard exactly at Origin + F / Rate, or with a device clock that runs Ppm fast, at
// Origin + F / (Rate * (1 + Ppm / 10^6)). Onset frames can then be checked to the sample.
// The thread that calls Pull is the audio thread. Like a stream corked while idle, it may
// end a run: its margin then follows the lateness of the run's starts (see TLateMargin).
// Like a stream kept filled ahead, it may render ahead of what it hands out (WriteAhead),
// and then writes again what the source's requests change (see TAudioSource::Revise).

#include "AudioOutput.h"
#include "LateMargin.h"

#include <atomic>
#include <cstdint>
#include <vector>

class TOfflineOutput final : public TAudioOutput {
public:
    // Delay: the output's delay with the least margin (TLateMargin::Floor).
    TOfflineOutput(int Rate, int Channels, TMonoNs Origin, TMonoNs Delay, double Ppm = 0);

    int Rate() const override { return FRate; }
    int Channels() const override { return FChannels; }
    TMonoNs OutputDelay() const override { return FDelay + FMargin.Margin() - TLateMargin::Floor; }
    std::string Name() const override { return "offline"; }
    void Start(TAudioSource& Source) override;
    void Stop() override;
    bool Healthy() const override { return FHealthy.load(); }

    // From the next Pull on, keeps Frames frames rendered beyond what was handed out; the
    // first Fixed of them can no longer change. Only before the first Pull.
    void WriteAhead(std::int64_t Frames, std::int64_t Fixed);
    // Hands out the next Frames frames in blocks of BlockFrames (interleaved samples); ahead,
    // before each block the source's requests are placed and what they change rendered again.
    std::vector<float> Pull(std::int64_t Frames, int BlockFrames = 256);
    std::int64_t Position() const { return FFrame; }
    TMonoNs FrameTime(std::int64_t Frame) const;
    // Ends the run on the thread that pulls: the next Pull resumes the source with the delay
    // of the margin its starts showed.
    void EndRun();
    TMonoNs Margin() const { return FMargin.Margin(); }
    // Makes the output report itself failed, as a device that disappeared would.
    void Fail() { FHealthy = false; }

private:
    void PullBlock(TAudioSource* Source, float* Out, int Frames);
    void Ahead(TAudioSource& Source, int Frames);

    int FRate;
    int FChannels;
    TMonoNs FOrigin;
    TMonoNs FDelay;
    double FPpm;
    std::atomic<TAudioSource*> FSource{nullptr};
    std::atomic<bool> FHealthy{true};
    std::int64_t FFrame = 0;
    TLateMargin FMargin;
    bool FResume = false;
    std::int64_t FAhead = 0;
    std::int64_t FFixed = 0;
    std::vector<float> FQueued; // rendered beyond FFrame, when writing ahead
};
