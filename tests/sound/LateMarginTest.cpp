// The margin of the delay for late starts: measured by the renderer over a run of the offline
// output, applied from the next run on, between its floor and its cap, back down once runs
// have been clean for a while.
#include "LateMargin.h"
#include "OfflineOutput.h"
#include "OutputDelay.h"
#include "SoundRenderer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr TMonoNs Origin = 1'000'000'000'000;
constexpr TMonoNs Delay = 10'000'000; // 480 frames, at the least margin
constexpr TMonoNs Ms = 1'000'000;

TSoundHandle Click()
{
    return std::make_shared<const TSampleBuffer>(Rate, 1, std::vector<float>(100, 0.5f));
}

class LateMarginOutputTest : public ::testing::Test {
protected:
    LateMarginOutputTest() : FOutput(Rate, 1, Origin, Delay)
    {
        FRenderer.Reset(Rate, 1, Delay);
        FOutput.Start(FRenderer);
    }
    ~LateMarginOutputTest() override { FOutput.Stop(); }

    // Asks for a click heard on Frame at the delay of the least margin, handed over from the
    // GUI thread or the loader LateMs after the moment it names (the offline output plays what
    // it pulls at once, so later than its delay is too late), and plays until it has begun.
    TOnsetRecord Play(std::int64_t Frame, double LateMs = 0, TProducer From = TProducer::Gui)
    {
        const auto late = static_cast<TMonoNs>(LateMs * 1e6);
        const TMonoNs asked = FOutput.FrameTime(Frame) - Delay;
        const std::int64_t arrives = Frame + (late - Delay) * Rate / 1'000'000'000;
        if (arrives > FOutput.Position())
            FOutput.Pull(arrives - FOutput.Position(), 240);
        FRenderer.Start(From, Click(), ++FSeq, asked);
        TOnsetRecord onset;
        while (!FRenderer.NextOnset(onset))
            FOutput.Pull(240, 240);
        return onset;
    }

    TSoundRenderer FRenderer;
    TOfflineOutput FOutput;
    std::uint64_t FSeq = 0;
};

TEST_F(LateMarginOutputTest, LateStartsRaiseTheNextRunsMarginNotTheCurrentOnes)
{
    EXPECT_EQ(Play(4800).Frame, 4800) << "in time";
    // Handed over 20 ms after its moment: 10 ms after the 480 frames of its delay were pulled.
    const TOnsetRecord late = Play(9600, 20);
    EXPECT_TRUE(late.Late);
    EXPECT_EQ(late.Frame, 9600 + 480) << "played at once, at the block it reached";
    EXPECT_EQ(Play(14400).Frame, 14400) << "the run plays on with its delay";
    EXPECT_EQ(FOutput.OutputDelay(), Delay);

    FOutput.EndRun();
    // 10 ms late beyond 6 of margin: 16 ms were needed; a millisecond more is kept.
    EXPECT_EQ(FOutput.Margin(), 17 * Ms);
    EXPECT_EQ(FOutput.OutputDelay(), Delay + 11 * Ms);
    const TOnsetRecord held = Play(24000, 20);
    EXPECT_FALSE(held.Late) << "the next run places a start held as long";
    EXPECT_EQ(held.Frame, 24000 + 11 * 48);
}

TEST_F(LateMarginOutputTest, CleanRunsAndTheLoadersLateStartsKeepTheLeastMargin)
{
    for (int run = 0; run < 3; ++run) {
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(Play(run * 48000 + k * 4800, 1.5 * k).Frame, run * 48000 + k * 4800);
        // A sound decoded on the loader first comes as late as its decode took.
        EXPECT_TRUE(Play(run * 48000 + 30000, 80, TProducer::Loader).Late);
        FOutput.EndRun();
        EXPECT_EQ(FOutput.Margin(), TLateMargin::Floor) << "run " << run;
    }
    FOutput.EndRun(); // a run that started nothing
    EXPECT_EQ(FOutput.Margin(), TLateMargin::Floor);
    EXPECT_EQ(FOutput.OutputDelay(), Delay);
}

struct TRunCase {
    const char* What;
    std::vector<TLateness> Runs; // the runs before the last, then the last
    TMonoNs Margin;              // after the last
    int Raises;
};

// Worst lateness against the margin each run had; the margin a run had is what the one before
// left, so a run at 17 ms late by -13 ms needed 4.
TEST(LateMarginTest, FollowsTheWorstOfTheLastRunsBetweenFloorAndCap)
{
    const std::vector<TRunCase> cases{
        {"clean runs", {{-2 * Ms, 40}, {-5 * Ms, 3}}, TLateMargin::Floor, 0},
        {"a run that needed under the floor", {{-Ms / 2, 40}}, TLateMargin::Floor, 0},
        {"just over the floor", {{Ms / 10, 40}}, 8 * Ms, 1},
        {"one freak stall is capped", {{300 * Ms, 40}}, TLateMargin::Cap, 1},
        {"a later, longer hold raises again", {{5 * Ms, 40}, {Ms, 40}}, 14 * Ms, 2},
        {"kept while a recent run needed it", {{10 * Ms, 40}, {-13 * Ms, 40}, {-13 * Ms, 40}, {-13 * Ms, 40}},
         17 * Ms, 1},
        {"back after four runs without", {{10 * Ms, 40}, {-13 * Ms, 40}, {-13 * Ms, 40}, {-13 * Ms, 40}, {-13 * Ms, 40}},
         TLateMargin::Floor, 1},
        {"runs that started nothing are not counted",
         {{10 * Ms, 40}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {-13 * Ms, 40}}, 17 * Ms, 1},
        {"down to what the clean runs needed", {{10 * Ms, 40}, {-5 * Ms, 40}, {-5 * Ms, 40}, {-5 * Ms, 40}, {-5 * Ms, 40}},
         13 * Ms, 1},
    };
    for (const TRunCase& c : cases) {
        TLateMargin margin;
        for (const TLateness& run : c.Runs)
            margin.EndRun(run);
        EXPECT_EQ(margin.Margin(), c.Margin) << c.What;
        EXPECT_EQ(margin.Raises(), c.Raises) << c.What;
    }
}

TEST(LateMarginTest, ARiseRemembersHowLateTheClicksCameAndTheMarginTheyHad)
{
    TLateMargin margin;
    margin.EndRun({12 * Ms + Ms / 2, 40});
    EXPECT_EQ(margin.LastLate(), 12 * Ms + Ms / 2);
    EXPECT_EQ(margin.LastFrom(), TLateMargin::Floor);
    EXPECT_EQ(margin.Margin(), 20 * Ms);
}

} // namespace
