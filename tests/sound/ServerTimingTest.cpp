// Clicks asked for at the timer's device milliseconds, through the renderer's frame clock and the
// millisecond clock it publishes to, against a sound server's timing as the PulseAudio output
// sees it: each block is rendered a block before it is heard, its time is observed late by the
// server's replies (never early), the device runs off the monotonic clock at a rate that changes
// as other clients come and go, and the sink's latency figure moves the observations without
// moving a sample already written. Whatever the observations do, clicks a whole number of device
// milliseconds apart must land that many times 48 frames apart.
#include "OutputDelay.h"
#include "SoundRenderer.h"
#include "SystemMsClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr int Block = 336; // the PulseAudio output's 7 ms requests
constexpr TMonoNs Origin = 2'000'000'000'000;
constexpr TMonoNs ClickDelay = 28'000'000;
constexpr TMonoNs Ms = 1'000'000;
constexpr TMonoNs Second = 1'000 * Ms;

struct TServer {
    // How fast the device runs at a moment, in ppm against the monotonic clock.
    std::function<double(TMonoNs)> Ppm = [](TMonoNs) { return 150.0; };
    // What the sink's latency figure adds to the observations at a moment, that the samples
    // do not show.
    std::function<TMonoNs(TMonoNs)> Skew = [](TMonoNs) { return TMonoNs{0}; };
    // Right after a pause the output has only a few replies to take the best of: its
    // observations are this much later at first, less and less over the first half second.
    TMonoNs UncorkLate = 0;
};

class TServerRun {
public:
    explicit TServerRun(TServer Server) : FServer(std::move(Server)) { FRenderer.Reset(Rate, 1, ClickDelay); }

    void Play(TMonoNs Duration)
    {
        const double until = FHeard + static_cast<double>(Duration);
        while (FHeard < until)
            RenderBlock();
    }

    // Corked for Duration: the frames stand still while time goes on.
    void Pause(TMonoNs Duration)
    {
        FHeard += static_cast<double>(Duration);
        FResumed = static_cast<TMonoNs>(FHeard);
        FNow = FResumed - FrameNs(Block, Rate);
        FRenderer.Resume(ClickDelay);
    }

    // A tick every Steps[k] device milliseconds (in turn) for Duration, each asking for a click
    // at its firing time as the timer does; the first fires at once, as after a press of play.
    // Answers how far each interval between onsets is off its ticks' milliseconds, in frames.
    std::vector<std::int64_t> TickErrors(TMonoNs Duration, const std::vector<std::uint32_t>& Steps)
    {
        const double until = FHeard + static_cast<double>(Duration);
        std::uint32_t due = FClock.Now();
        std::vector<std::uint32_t> asked;
        std::vector<std::int64_t> onsets;
        while (FHeard < until || FRenderer.Sounding()) {
            while (FHeard < until && static_cast<std::int32_t>(FClock.Now() - due) >= 0) {
                EXPECT_TRUE(FRenderer.Start(TProducer::Gui, FClick, ++FSeq, FClock.BoundaryOf(due)));
                asked.push_back(due);
                due += Steps[asked.size() % Steps.size()];
            }
            RenderBlock();
            for (TOnsetRecord record; FRenderer.NextOnset(record);) {
                EXPECT_FALSE(record.Late);
                onsets.push_back(record.Frame);
            }
        }
        EXPECT_EQ(onsets.size(), asked.size());
        std::vector<std::int64_t> errors;
        for (std::size_t k = 1; k < std::min(onsets.size(), asked.size()); ++k)
            errors.push_back(onsets[k] - onsets[k - 1] - 48 * static_cast<std::int64_t>(asked[k] - asked[k - 1]));
        return errors;
    }

private:
    void RenderBlock()
    {
        const auto heard = static_cast<TMonoNs>(FHeard);
        FNow = heard - FrameNs(Block, Rate);
        const TMonoNs sinceResume = heard - FResumed;
        const TMonoNs uncork = sinceResume < 500 * Ms ? FServer.UncorkLate * (500 * Ms - sinceResume) / (500 * Ms) : 0;
        const TMonoNs late = std::min<TMonoNs>(static_cast<TMonoNs>(FLateness(FRandom)), 2 * Ms) + uncork;
        FRenderer.Render(FOut.data(), Block, heard + late + FServer.Skew(heard));
        FHeard += Block * 1e9 / Rate / (1 + FServer.Ppm(heard) * 1e-6);
    }

    TServer FServer;
    std::mt19937 FRandom{7};
    std::exponential_distribution<double> FLateness{1.0 / 250'000};
    double FHeard = Origin; // when the next frame to render is heard
    TMonoNs FResumed = 0;
    std::atomic<TMonoNs> FNow{Origin};
    std::shared_ptr<TClockRate> FRate = std::make_shared<TClockRate>([this] { return FNow.load(); });
    TSystemMsClock FClock{FRate};
    TSoundRenderer FRenderer{FRate};
    std::vector<float> FOut = std::vector<float>(Block);
    TSoundHandle FClick = std::make_shared<const TSampleBuffer>(Rate, 1, std::vector<float>(10, 0.5f));
    std::uint64_t FSeq = 0;
};

std::int64_t Worst(const std::vector<std::int64_t>& Errors)
{
    std::int64_t worst = 0;
    for (const std::int64_t error : Errors)
        worst = std::max(worst, std::abs(error));
    return worst;
}

const std::vector<std::uint32_t> Steps{500, 17, 1, 83, 500, 250, 3, 17, 1000, 2, 500};

// The frame clock steers its mapping onto what the observations show, by its rate, and the
// millisecond clock follows that rate: the two must turn together. A 3 ms step in the sink's
// latency figure (another client attaching) moves the fit's phase by that much, and the rate
// steers for seconds; with clients coming and going the device itself runs 1200 ppm faster for a
// second now and then, as PulseAudio's null sink does while a resampled stream plays on it. A
// frame clock that took each new rate from a past frame, while the millisecond clock turned 10 ms
// ahead, put 4-13 of these 59 intervals 1-3 frames off; but for a frame of rounding they are exact.
TEST(ServerTimingTest, ClicksStayWholeMillisecondsOfFramesApartWhileTheServerChanges)
{
    struct TCase {
        std::string Name;
        TServer Server;
    };
    const auto afterEight = [](TMonoNs Step) {
        return [Step](TMonoNs At) { return At >= Origin + 8 * Second ? Step : TMonoNs{0}; };
    };
    const auto clientPlays = [](TMonoNs At) { return (At - Origin) % (3'700 * Ms) < 1'100 * Ms; };
    const std::vector<TCase> cases{
        {"a 3 ms step in the sink's latency", {.Skew = afterEight(3 * Ms)}},
        {"a 3 ms step back", {.Skew = afterEight(-3 * Ms)}},
        {"a client coming and going",
         {.Ppm = [clientPlays](TMonoNs At) { return clientPlays(At) ? 1350.0 : 150.0; },
          .Skew = [clientPlays](TMonoNs At) { return clientPlays(At) ? -700'000 : TMonoNs{0}; }}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TServerRun run(c.Server);
        run.Play(3 * Second);
        const std::vector<std::int64_t> errors = run.TickErrors(15 * Second, Steps);
        EXPECT_LE(Worst(errors), 1);
        EXPECT_LE(std::count_if(errors.begin(), errors.end(), [](std::int64_t e) { return e != 0; }), 2);
    }
}

// The stream is corked while nothing sounds and plays again at the next click, which is placed
// on the frame clock's first observation after the pause; the observations of the next half
// second are better (more replies to take the best of) and move the fit's phase. The first
// interval after the stop must be exact all the same, also at the first start, after only the
// short warm-up the output plays to learn the sink's latency (a frame clock that fitted anew
// after each pause and took the new phase at once put it 10-27 frames off here, and later
// intervals of the 17 ms ticks up to 11).
TEST(ServerTimingTest, FirstIntervalAfterAStopIsExact)
{
    struct TCase {
        TMonoNs Played;
        TMonoNs Stopped;
        std::vector<std::uint32_t> Steps;
    };
    for (const TCase& c : {TCase{200 * Ms, 1 * Second, {500}}, TCase{200 * Ms, 1 * Second, {17, 17, 34}},
                           TCase{6 * Second, 1 * Second, {500}}, TCase{6 * Second, 4 * Second, {17, 17, 34}},
                           TCase{6 * Second, 60 * Second, {500}}}) {
        SCOPED_TRACE(testing::Message() << c.Played / Ms << " ms played, stopped " << c.Stopped / Ms << " ms, steps of "
                                        << c.Steps[0] << " ms");
        TServerRun run({.UncorkLate = 1 * Ms});
        run.Play(c.Played);
        run.Pause(c.Stopped);
        const std::vector<std::int64_t> first = run.TickErrors(3 * Second, c.Steps);
        ASSERT_FALSE(first.empty());
        EXPECT_LE(std::abs(first.front()), 1);
        EXPECT_LE(Worst(first), 1);
        run.Pause(c.Stopped);
        const std::vector<std::int64_t> again = run.TickErrors(3 * Second, c.Steps);
        ASSERT_FALSE(again.empty());
        EXPECT_LE(std::abs(again.front()), 1);
        EXPECT_LE(Worst(again), 1);
    }
}

} // namespace
