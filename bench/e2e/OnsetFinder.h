#pragma once
// Finds where each click begins in a recording, to the frame, from the audio alone. A rise of the
// level in a 1 ms window marks a candidate; around it, the frame at which the recording matches
// the beginning of one of the click sounds best is the onset. One voice plays at a time and a new
// click cuts the last one off, so from its onset on the recording is that click's own samples.

#include <cstdint>
#include <filesystem>
#include <vector>

class TOnsetFinder {
public:
    struct TOnset {
        std::int64_t Frame;
        double Residual; // energy of recording minus click over the click's own, near 0 for a true match
    };

    // Reads the click sounds (mono is taken from the first channel) that the recording may hold.
    explicit TOnsetFinder(const std::vector<std::filesystem::path>& Clicks);

    // Samples: Frames interleaved frames of Channels channels; the first channel is searched.
    std::vector<TOnset> Find(const float* Samples, std::int64_t Frames, int Channels) const;

private:
    struct TMatch {
        std::int64_t Frame = -1;
        double Residual = 1e9;
    };
    TMatch BestMatch(const float* Samples, std::int64_t Frames, int Channels, std::int64_t From, std::int64_t To) const;

    std::vector<std::vector<float>> FClicks; // the first MatchFrames of each
};
