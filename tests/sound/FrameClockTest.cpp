#include "FrameClock.h"
#include "OutputDelay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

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

// Callbacks wake up late by up to JitterNs, never early; the device runs off its nominal
// rate by Ppm; now and then a callback is very late. Once settled, every frame is placed
// within one frame of the truth.
TEST(FrameClockTest, FollowsTheTrueTimelineThroughWakeUpJitterAndRateOffset)
{
    struct TCase {
        TMonoNs JitterNs;
        double Ppm;
    };
    for (const TCase c : {TCase{0, 80}, TCase{2'000'000, 0}, TCase{2'000'000, -120}, TCase{4'000'000, 200}}) {
        SCOPED_TRACE(testing::Message() << c.JitterNs << " ns, " << c.Ppm << " ppm");
        std::mt19937 random(7);
        std::exponential_distribution<double> lateness(1.0 / (c.JitterNs / 8.0 + 1));
        const double nsPerFrame = 1e9 / Rate * (1 + c.Ppm * 1e-6);
        auto truth = [&](std::int64_t frame) { return Origin + static_cast<TMonoNs>(frame * nsPerFrame); };
        TFrameClock clock;
        clock.Reset(Rate);
        std::int64_t worst = 0;
        for (std::int64_t frame = 0; frame < Rate * 120; frame += Block) {
            const TMonoNs late = std::min<TMonoNs>(static_cast<TMonoNs>(lateness(random)), c.JitterNs);
            clock.Observe(frame, truth(frame) + late);
            if (frame > Rate * 10)
                worst = std::max(worst, std::abs(clock.FrameAt(truth(frame + 1000)) - (frame + 1000)));
        }
        EXPECT_LE(worst, 1);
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

} // namespace
