#pragma once
// Turns a sound file into a buffer at the output's rate and channel count: libsndfile
// reads it in bounded chunks (a file's own frame count is never trusted), libsamplerate
// converts the rate. Runs on the loader thread; may take as long as the file needs.

#include "SampleBuffer.h"

#include <cstdint>
#include <filesystem>
#include <memory>

// What one file may cost; past either bound the sound is cut.
struct TSoundLimits {
    double MaxSeconds = 30.0;
    std::int64_t MaxBytes = 64ll << 20; // decoded float samples
};

class TSoundDecoder {
public:
    TSoundDecoder(int Rate, int Channels, TSoundLimits Limits);

    // The decoded sound, or nullptr when the file cannot be played (not a regular
    // readable file, not audio, no frames). Opens the file for reading only.
    std::shared_ptr<const TSampleBuffer> Decode(const std::filesystem::path& File) const;
    // The short built-in tone heard when nothing better is at hand.
    std::shared_ptr<const TSampleBuffer> Tone() const;

private:
    std::int64_t MaxFrames(int Rate, int Channels) const;

    int FRate;
    int FChannels;
    TSoundLimits FLimits;
};
