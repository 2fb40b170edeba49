#pragma once
// Turns a sound file into a buffer at the output's rate and channel count: libsndfile
// reads it in chunks, libsamplerate converts each chunk's rate as it comes, and the result
// is written straight into one buffer of its final size, so a decode never holds more
// than that buffer and a few chunks. A file's own frame count only sizes the buffer: the
// reads stop where the data does, and a file that holds more than it says is counted
// through and read again. Runs on the loader thread; its work is bounded by the limits
// and a stop request ends it within one chunk.

#include "SampleBuffer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>

// What one file may cost; past any bound the sound is cut.
struct TSoundLimits {
    double MaxSeconds = 30.0;           // of the decoded sound
    std::int64_t MaxBytes = 64ll << 20; // decoded float samples
    // Frames read from one file: 30 s at 48 kHz, which bounds the rate conversion's work
    // (a file at 768 kHz is cut after 1.9 s instead of costing seconds to convert).
    std::int64_t MaxInputFrames = 1'440'000;
};

class TSoundDecoder {
public:
    TSoundDecoder(int Rate, int Channels, TSoundLimits Limits);

    // The decoded sound, or nullptr when the file cannot be played (not a regular
    // readable file, not audio, no frames, a rate more than 256 times off the output's)
    // or Stop was requested before it was done. Opens the file for reading only.
    std::shared_ptr<const TSampleBuffer> Decode(const std::filesystem::path& File, std::stop_token Stop = {}) const;
    // The short built-in tone heard when nothing better is at hand.
    std::shared_ptr<const TSampleBuffer> Tone() const;

private:
    std::int64_t MaxFrames(int Rate, int Channels) const;

    int FRate;
    int FChannels;
    TSoundLimits FLimits;
};
