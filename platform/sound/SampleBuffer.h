#pragma once
// A decoded sound, ready to be copied to the output: interleaved float samples at the
// output's rate and channel count. Immutable once built, so any thread may read it.

#include <cstdint>
#include <vector>

class TSampleBuffer {
public:
    TSampleBuffer(int Rate, int Channels, std::vector<float> Samples)
        : FRate(Rate), FChannels(Channels), FSamples(std::move(Samples))
    {
    }

    int Rate() const noexcept { return FRate; }
    int Channels() const noexcept { return FChannels; }
    std::int64_t Frames() const noexcept { return static_cast<std::int64_t>(FSamples.size()) / FChannels; }
    const float* Data() const noexcept { return FSamples.data(); }

private:
    int FRate;
    int FChannels;
    std::vector<float> FSamples;
};
