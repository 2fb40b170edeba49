#include "FrameClock.h"
#include "OutputDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr int Block = 256;
constexpr TMonoNs Origin = 5'000'000'000'000;

TEST(FrameClockTest, ExactObservationsGiveExactFrames)
{
    TFrameClock clock;
    clock.Reset(Rate);
    for (std::int64_t frame = 0; frame < Rate * 60; frame += Block)
        clock.Observe(frame, Origin + FrameNs(frame, Rate));
    for (const std::int64_t frame : {Rate * 60LL, Rate * 60LL + 1, Rate * 61LL + 17})
        EXPECT_EQ(clock.FrameAt(Origin + FrameNs(frame, Rate)), frame);
}

// Callbacks of Frames frames wake up late by up to JitterNs, never early; the device runs
// off its nominal rate by Ppm; now and then a callback is very late. Once settled, every
// frame is placed within one frame of a fixed offset from the truth, and that offset (the
// least lateness the clock saw) is at most 2 frames, with the real output's 50 ms blocks
// too (only a few callbacks in each of the clock's windows).
TEST(FrameClockTest, FollowsTheTrueTimelineThroughWakeUpJitterAndRateOffset)
{
    struct TCase {
        TMonoNs JitterNs;
        double Ppm;
        int Frames;
    };
    for (const TCase c : {TCase{0, 80, Block}, TCase{2'000'000, 0, Block}, TCase{2'000'000, -120, Block},
                          TCase{4'000'000, 200, Block}, TCase{2'000'000, 127, 2400}, TCase{2'000'000, -60, 2400}}) {
        SCOPED_TRACE(testing::Message() << c.JitterNs << " ns, " << c.Ppm << " ppm, " << c.Frames << " frames");
        std::mt19937 random(7);
        std::exponential_distribution<double> lateness(1.0 / (c.JitterNs / 8.0 + 1));
        const double nsPerFrame = 1e9 / Rate * (1 + c.Ppm * 1e-6);
        auto truth = [&](std::int64_t frame) { return Origin + static_cast<TMonoNs>(frame * nsPerFrame); };
        TFrameClock clock;
        clock.Reset(Rate);
        std::vector<std::int64_t> errors;
        for (std::int64_t frame = 0; frame < Rate * 120; frame += c.Frames) {
            const TMonoNs late = std::min<TMonoNs>(static_cast<TMonoNs>(lateness(random)), c.JitterNs);
            clock.Observe(frame, truth(frame) + late);
            if (frame > Rate * 20)
                errors.push_back(clock.FrameAt(truth(frame + 1000)) - (frame + 1000));
        }
        std::sort(errors.begin(), errors.end());
        const std::int64_t median = errors[errors.size() / 2];
        EXPECT_LE(std::abs(median), 2);
        EXPECT_LE(std::max(median - errors.front(), errors.back() - median), 1);
    }
}

TEST(FrameClockTest, JumpFarBeyondJitterReanchorsAtOnce)
{
    // An underrun: from frame Gap on, every frame is heard 40 ms later than before.
    constexpr std::int64_t Gap = Rate * 5;
    constexpr TMonoNs Lost = 40'000'000;
    TFrameClock clock;
    clock.Reset(Rate);
    auto truth = [](std::int64_t frame) { return Origin + FrameNs(frame, Rate) + (frame >= Gap ? Lost : 0); };
    for (std::int64_t frame = 0; frame < Gap + Rate; frame += Block)
        clock.Observe(frame, truth(frame));
    EXPECT_EQ(clock.FrameAt(truth(Gap + Rate + 100)), Gap + Rate + 100);
}

// Blocks of whole milliseconds in whole frames, the smallest such at or above the minimum.
TEST(FrameClockTest, WholeMsBlockKeepsWholeMillisecondsAndFrames)
{
    struct TCase {
        int Rate;
        int MinMs;
        int Frames;
    };
    for (const TCase c : {TCase{48000, 40, 1920}, TCase{48000, 6, 288}, TCase{44100, 40, 1764}, TCase{44100, 35, 1764},
                          TCase{22050, 30, 882}, TCase{96000, 40, 3840}, TCase{11025, 1, 441}}) {
        SCOPED_TRACE(testing::Message() << c.Rate << " Hz, " << c.MinMs << " ms");
        EXPECT_EQ(WholeMsBlock(c.Rate, c.MinMs), c.Frames);
    }
}

} // namespace
