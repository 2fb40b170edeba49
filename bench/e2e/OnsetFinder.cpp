/*
 * Searches a recording in two passes: peak levels per window give cheap candidates, then a
 * sample-by-sample comparison with the stored click beginnings fixes the frame. The constructor
 * loads those beginnings, and Find walks the windows in order, calling BestMatch at a sharp rise
 * and then ignoring further rises for a short time.
 */
#include "OnsetFinder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::int64_t WindowFrames = 48; // 1 ms at 48 kHz
constexpr std::int64_t MatchFrames = 96;  // the first 2 ms of a click decide its onset
constexpr float RiseLevel = 0.05f;        // a click's first peak is far above this; a cut-off tail below
constexpr float RiseRatio = 4.0f;
// 384 frames, 8 ms: long enough to skip further rises within the same click, short enough not to
// hide the next one.
constexpr std::int64_t Refractory = 8 * WindowFrames; // clicks are at least 17 ms apart

std::vector<float> ReadStart(const std::filesystem::path& Path)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(Path.c_str(), SFM_READ, &info), sf_close);
    if (!file)
        throw std::runtime_error("cannot read " + Path.string() + ": " + sf_strerror(nullptr));
    // Zero-filled, so a sound shorter than MatchFrames is padded with silence.
    std::vector<float> frames(static_cast<std::size_t>(MatchFrames * info.channels), 0.0f);
    sf_readf_float(file.get(), frames.data(), MatchFrames);
    std::vector<float> mono(MatchFrames);
    for (std::int64_t i = 0; i < MatchFrames; ++i)
        mono[static_cast<std::size_t>(i)] = frames[static_cast<std::size_t>(i * info.channels)];
    return mono;
}

} // namespace

TOnsetFinder::TOnsetFinder(const std::vector<std::filesystem::path>& Clicks)
{
    for (const auto& path : Clicks)
        FClicks.push_back(ReadStart(path));
}

std::vector<TOnsetFinder::TOnset> TOnsetFinder::Find(const float* Samples, std::int64_t Frames, int Channels) const
{
    const std::int64_t windows = Frames / WindowFrames;
    std::vector<float> level(static_cast<std::size_t>(windows), 0.0f);
    for (std::int64_t w = 0; w < windows; ++w) {
        float peak = 0.0f;
        for (std::int64_t i = w * WindowFrames; i < (w + 1) * WindowFrames; ++i)
            peak = std::max(peak, std::fabs(Samples[i * Channels]));
        level[static_cast<std::size_t>(w)] = peak;
    }
    std::vector<TOnset> onsets;
    std::int64_t quietUntil = 0;
    for (std::int64_t w = 1; w + 1 < windows; ++w) {
        const float before = level[static_cast<std::size_t>(w - 1)];
        const float now = level[static_cast<std::size_t>(w)];
        // A rise must be loud enough and also steep: after a level of 0.02, a peak of 0.1 passes
        // (0.08 is needed), but after 0.03 it does not (0.12 is needed).
        if (w * WindowFrames < quietUntil || now < RiseLevel || now < RiseRatio * before)
            continue;
        // A click may begin quietly at the end of the window before, so that one is searched too:
        // for w = 10, frames 432 to 527.
        const TMatch match = BestMatch(Samples, Frames, Channels, (w - 1) * WindowFrames, (w + 1) * WindowFrames);
        onsets.push_back({match.Frame, match.Residual});
        quietUntil = match.Frame + Refractory;
    }
    return onsets;
}

TOnsetFinder::TMatch TOnsetFinder::BestMatch(const float* Samples, std::int64_t Frames, int Channels,
                                             std::int64_t From, std::int64_t To) const
{
    TMatch best;
    for (const auto& click : FClicks) {
        double energy = 0;
        for (float s : click)
            energy += static_cast<double>(s) * s;
        for (std::int64_t f = From; f < To && f + MatchFrames <= Frames; ++f) {
            double error = 0;
            for (std::int64_t i = 0; i < MatchFrames; ++i) {
                const double d = Samples[(f + i) * Channels] - click[static_cast<std::size_t>(i)];
                error += d * d;
            }
            // Divided by the click's own energy so that loud and soft clicks compare fairly: an
            // exact copy gives 0, silence gives 1.
            const double residual = error / energy;
            if (residual < best.Residual)
                best = {f, residual};
        }
    }
    return best;
}
