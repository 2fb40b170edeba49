#pragma once
// The real output: a PortAudio stream on the default device (or the one named), at the
// device's own rate, asking for its low latency. The stream stays open and running for
// the life of the output, playing silence between sounds, so that an idle sound server
// never stalls the first click.

#include "AudioOutput.h"
#include "PortAudioSession.h"

#include <atomic>
#include <string_view>

typedef void PaStream;
struct PaStreamCallbackTimeInfo;

class TPortAudioOutput final : public TAudioOutput {
public:
    // An empty Device means the default output. Throws Exception when no such device
    // exists or its stream cannot be opened.
    explicit TPortAudioOutput(std::string_view Device);
    ~TPortAudioOutput() override;

    int Rate() const override { return FRate; }
    int Channels() const override { return FChannels; }
    TMonoNs OutputDelay() const override { return FDelay; }
    std::string Name() const override { return FName; }
    void Start(TAudioSource& Source) override;
    void Stop() override;
    bool Healthy() const override;
    std::string Failure() const override;

private:
    // audio thread
    static int Callback(const void* Input, void* Output, unsigned long Frames,
                        const PaStreamCallbackTimeInfo* Time, unsigned long Flags, void* User);

    TPortAudioSession FSession;
    PaStream* FStream = nullptr;
    std::string FName;
    int FRate = 0;
    int FChannels = 0;
    TMonoNs FLatency = 0;
    TMonoNs FDelay = 0;
    std::atomic<TAudioSource*> FSource{nullptr};
    std::atomic<TMonoNs> FLastCallback{0}; // written by the audio thread
    TMonoNs FStarted = 0;
};
