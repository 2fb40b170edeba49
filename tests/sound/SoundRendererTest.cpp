// The audio-thread rules, pulled frame by frame through the offline output.
#include "OfflineOutput.h"
#include "OutputDelay.h"
#include "SoundRenderer.h"
#include "SystemMsClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int Rate = 48000;
constexpr TMonoNs Origin = 1'000'000'000'000;
constexpr TMonoNs Delay = 10'000'000; // 480 frames

TSoundHandle Level(float Value, std::int64_t Frames)
{
    return std::make_shared<const TSampleBuffer>(Rate, 1, std::vector<float>(static_cast<std::size_t>(Frames), Value));
}

// The moment whose sound lands on Frame.
TMonoNs RequestFor(std::int64_t Frame)
{
    return Origin + FrameNs(Frame, Rate) - Delay;
}

// Index of the first frame at or after From whose sample differs from Value, or the size.
std::size_t RunEnd(const std::vector<float>& Out, std::size_t From, float Value)
{
    while (From < Out.size() && Out[From] == Value)
        ++From;
    return From;
}

class SoundRendererTest : public ::testing::Test {
protected:
    SoundRendererTest() : FOutput(Rate, 1, Origin, Delay)
    {
        FRenderer.Reset(Rate, 1, Delay);
        FOutput.Start(FRenderer);
    }
    ~SoundRendererTest() override { FOutput.Stop(); }

    TSoundRenderer FRenderer;
    TOfflineOutput FOutput;
    std::uint64_t FSeq = 0;
};

TEST_F(SoundRendererTest, FirstSampleLandsOnTheFrameOfItsTimestampPlusTheDelay)
{
    // Onsets inside a block, on a block edge and several blocks ahead.
    for (const std::int64_t onset : {600, 768, 1000, 2049, 5000}) {
        SCOPED_TRACE(onset);
        TSoundRenderer renderer;
        TOfflineOutput output(Rate, 1, Origin, Delay);
        renderer.Reset(Rate, 1, Delay);
        output.Start(renderer);
        output.Pull(256);
        ASSERT_TRUE(renderer.Start(TProducer::Gui, Level(0.5f, 100), 1, RequestFor(onset)));
        const std::vector<float> out = output.Pull(6000);
        const std::size_t first = RunEnd(out, 0, 0.0f);
        EXPECT_EQ(static_cast<std::int64_t>(first) + 256, onset);
        EXPECT_EQ(RunEnd(out, first, 0.5f) - first, 100u);
        EXPECT_EQ(RunEnd(out, first + 100, 0.0f), out.size());
        TOnsetRecord record;
        ASSERT_TRUE(renderer.NextOnset(record));
        EXPECT_EQ(record.Frame, onset);
        EXPECT_FALSE(record.Late);
        output.Stop();
    }
}

TEST_F(SoundRendererTest, NewSoundCutsOffTheOldAtItsStartFrame)
{
    FRenderer.Start(TProducer::Gui, Level(0.5f, 4000), ++FSeq, RequestFor(1000));
    FRenderer.Start(TProducer::Gui, Level(0.25f, 300), ++FSeq, RequestFor(1500));
    const std::vector<float> out = FOutput.Pull(4000);
    EXPECT_EQ(RunEnd(out, 0, 0.0f), 1000u);
    EXPECT_EQ(RunEnd(out, 1000, 0.5f), 1500u);
    EXPECT_EQ(RunEnd(out, 1500, 0.25f), 1800u);
    EXPECT_EQ(RunEnd(out, 1800, 0.0f), out.size());
}

TEST_F(SoundRendererTest, NewerRequestSupersedesOnesWaitingToStartAfterIt)
{
    // A caller may pass an earlier timestamp: the newest request still wins.
    FRenderer.Start(TProducer::Gui, Level(0.5f, 500), ++FSeq, RequestFor(2000));
    FRenderer.Start(TProducer::Gui, Level(0.25f, 500), ++FSeq, RequestFor(1000));
    const std::vector<float> out = FOutput.Pull(3000);
    EXPECT_EQ(RunEnd(out, 0, 0.0f), 1000u);
    EXPECT_EQ(RunEnd(out, 1000, 0.25f), 1500u);
    EXPECT_EQ(RunEnd(out, 1500, 0.0f), out.size());
}

TEST_F(SoundRendererTest, SilenceEndsThePlayingAndTheWaitingSounds)
{
    FRenderer.Start(TProducer::Gui, Level(0.5f, 48000), ++FSeq, RequestFor(100));
    FRenderer.Start(TProducer::Gui, Level(0.25f, 48000), ++FSeq, RequestFor(3000));
    const std::vector<float> before = FOutput.Pull(1024);
    EXPECT_EQ(RunEnd(before, 100, 0.5f), before.size());
    FRenderer.Silence(TProducer::Gui, ++FSeq, RequestFor(1024));
    const std::vector<float> after = FOutput.Pull(8000);
    EXPECT_EQ(RunEnd(after, 0, 0.0f), after.size());
    // Silence with nothing playing does nothing, and the next sound plays as usual.
    FRenderer.Silence(TProducer::Gui, ++FSeq, RequestFor(FOutput.Position()));
    FRenderer.Start(TProducer::Gui, Level(0.5f, 10), ++FSeq, RequestFor(FOutput.Position() + 1000));
    const std::vector<float> next = FOutput.Pull(2000);
    EXPECT_EQ(RunEnd(next, 0, 0.0f), 1000u);
}

// A tempo change silences at the moment it is made, on the same timeline as the clicks:
// a click asked for just before it still starts, and the silence cuts it where it falls.
TEST_F(SoundRendererTest, SilenceTakesItsPlaceAmongTheWaitingStarts)
{
    FRenderer.Start(TProducer::Gui, Level(0.5f, 48000), ++FSeq, RequestFor(500));
    FRenderer.Silence(TProducer::Gui, ++FSeq, RequestFor(800));
    FRenderer.Start(TProducer::Gui, Level(0.25f, 100), ++FSeq, RequestFor(1200));
    const std::vector<float> out = FOutput.Pull(2000);
    EXPECT_EQ(RunEnd(out, 0, 0.0f), 500u);
    EXPECT_EQ(RunEnd(out, 500, 0.5f), 800u) << "the click sounds until the silence's frame";
    EXPECT_EQ(RunEnd(out, 800, 0.0f), 1200u);
    EXPECT_EQ(RunEnd(out, 1200, 0.25f), 1300u) << "a later start plays after the silence";

    // A silence asked for after a start that waits beyond its frame drops that start.
    FRenderer.Start(TProducer::Gui, Level(0.5f, 100), ++FSeq, RequestFor(FOutput.Position() + 900));
    FRenderer.Silence(TProducer::Gui, ++FSeq, RequestFor(FOutput.Position() + 300));
    const std::vector<float> dropped = FOutput.Pull(2000);
    EXPECT_EQ(RunEnd(dropped, 0, 0.0f), dropped.size());
}

TEST_F(SoundRendererTest, LateRequestPlaysAtOnceFromItsBeginning)
{
    FOutput.Pull(4096);
    FRenderer.Start(TProducer::Gui, Level(0.5f, 100), ++FSeq, RequestFor(1000));
    const std::vector<float> out = FOutput.Pull(512);
    EXPECT_EQ(RunEnd(out, 0, 0.5f), 100u);
    TOnsetRecord record;
    ASSERT_TRUE(FRenderer.NextOnset(record));
    EXPECT_TRUE(record.Late);
    EXPECT_EQ(record.Frame, 4096);
}

TEST_F(SoundRendererTest, RequestOlderThanOneAppliedIsDropped)
{
    // A sound decoded by the loader arrives after a newer start or a silence from the GUI thread.
    FRenderer.Start(TProducer::Gui, Level(0.25f, 100), 2, RequestFor(1000));
    FRenderer.Start(TProducer::Loader, Level(0.5f, 100), 1, RequestFor(1200));
    FRenderer.Silence(TProducer::Gui, 4, RequestFor(0));
    FRenderer.Start(TProducer::Loader, Level(0.5f, 100), 3, RequestFor(1200));
    const std::vector<float> out = FOutput.Pull(2000);
    EXPECT_EQ(RunEnd(out, 0, 0.0f), out.size());
}

// An edited file, decoded after its start was queued, takes that start's place only while
// nothing newer came and the start frame is still ahead.
TEST_F(SoundRendererTest, ReplacementTakesThePlaceOfItsStartWhileThatIsAhead)
{
    FRenderer.Start(TProducer::Gui, Level(0.5f, 100), 1, RequestFor(1000));
    FOutput.Pull(512);
    FRenderer.Replace(TProducer::Loader, Level(0.25f, 100), 1, RequestFor(1000));
    std::vector<float> out = FOutput.Pull(1024);
    EXPECT_EQ(RunEnd(out, 0, 0.0f), 1000u - 512u);
    EXPECT_EQ(RunEnd(out, 1000 - 512, 0.25f), 1100u - 512u);

    FRenderer.Start(TProducer::Gui, Level(0.5f, 300), 2, RequestFor(2000));
    FOutput.Pull(2100 - FOutput.Position());
    FRenderer.Replace(TProducer::Loader, Level(0.25f, 300), 2, RequestFor(2000)); // too late: 2000 has begun
    out = FOutput.Pull(400);
    EXPECT_EQ(RunEnd(out, 0, 0.5f), 200u);

    FRenderer.Start(TProducer::Gui, Level(0.5f, 100), 3, RequestFor(3000));
    FRenderer.Start(TProducer::Gui, Level(0.5f, 100), 4, RequestFor(3200));
    FRenderer.Replace(TProducer::Loader, Level(0.25f, 100), 3, RequestFor(3000)); // a newer start came
    out = FOutput.Pull(3400 - FOutput.Position());
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.25f), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.5f), 200);
}

// A stream paused while idle stands still for a while; after Resume the frame clock anchors on
// the first block's time, so a start asked for then lands on its frame and cuts nothing short.
TEST(SoundRendererResumeTest, AfterAPauseTheNextStartIsPlacedOnTheNewTimeline)
{
    TSoundRenderer renderer;
    renderer.Reset(Rate, 1, Delay);
    constexpr int Block = 240;
    std::vector<float> out(Block);
    TMonoNs heard = Origin;
    for (int i = 0; i < 400; ++i, heard += FrameNs(Block, Rate)) // two seconds of blocks on time
        renderer.Render(out.data(), Block, heard);
    EXPECT_FALSE(renderer.Sounding());

    heard += 5'000'000'000; // corked for five seconds: frames stood still, time went on
    renderer.Resume(Delay);
    renderer.Start(TProducer::Gui, Level(0.5f, 100), 1, heard + FrameNs(1000, Rate) - Delay);
    std::vector<float> played;
    for (int i = 0; i < 10; ++i, heard += FrameNs(Block, Rate)) {
        renderer.Render(out.data(), Block, heard);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_EQ(RunEnd(played, 0, 0.0f), 1000u) << "on its frame, not at once as a late start";
    EXPECT_EQ(RunEnd(played, 1000, 0.5f), 1100u) << "whole";
    TOnsetRecord record;
    ASSERT_TRUE(renderer.NextOnset(record));
    EXPECT_FALSE(record.Late);
}

// An output that keeps frames queued ahead of what is heard (as the PulseAudio stream does)
// writes a request over the queue from its frame on: what comes out is what it would have
// been had the request come before those frames were first rendered.
class SoundRendererAheadTest : public SoundRendererTest {
protected:
    static constexpr std::int64_t Queue = 4800; // rendered beyond what was handed out
    static constexpr std::int64_t Fixed = 240;  // the part of it that can no longer change
    SoundRendererAheadTest()
    {
        FOutput.WriteAhead(Queue, Fixed);
        FOutput.Pull(1024);
    }
};

TEST_F(SoundRendererAheadTest, StartInsideTheQueuedSilenceLandsOnItsFrameWhole)
{
    // The first frame that may change, inside the queue, at its end, and beyond it.
    for (const std::int64_t ahead : {Fixed, Fixed + 1, std::int64_t{1000}, Queue - 1, Queue + 3000}) {
        SCOPED_TRACE(ahead);
        const std::int64_t from = FOutput.Position();
        ASSERT_TRUE(FRenderer.Start(TProducer::Gui, Level(0.5f, 100), ++FSeq, RequestFor(from + ahead)));
        const std::vector<float> out = FOutput.Pull(ahead + 2000);
        const auto first = static_cast<std::int64_t>(RunEnd(out, 0, 0.0f));
        EXPECT_EQ(first, ahead);
        EXPECT_EQ(RunEnd(out, static_cast<std::size_t>(first), 0.5f) - static_cast<std::size_t>(first), 100u);
        EXPECT_EQ(RunEnd(out, static_cast<std::size_t>(first) + 100, 0.0f), out.size());
        TOnsetRecord record;
        ASSERT_TRUE(FRenderer.NextOnset(record));
        EXPECT_EQ(record.Frame, from + ahead);
        EXPECT_FALSE(record.Late);
    }
}

TEST_F(SoundRendererAheadTest, StartBeforeWhatMayChangePlaysWholeFromTheFirstFrameThatMay)
{
    const std::int64_t from = FOutput.Position();
    FRenderer.Start(TProducer::Gui, Level(0.5f, 100), ++FSeq, RequestFor(from + Fixed - 40));
    const std::vector<float> out = FOutput.Pull(2000);
    EXPECT_EQ(RunEnd(out, 0, 0.0f), static_cast<std::size_t>(Fixed));
    EXPECT_EQ(RunEnd(out, Fixed, 0.5f), static_cast<std::size_t>(Fixed) + 100);
    TOnsetRecord record;
    ASSERT_TRUE(FRenderer.NextOnset(record));
    EXPECT_TRUE(record.Late);
    EXPECT_EQ(record.Frame, from + Fixed);
    EXPECT_EQ(FRenderer.TakeLateness().Worst, FrameNs(40, Rate));
}

// A sound queued already is cut where the next one falls, and the frames after it are
// the new sound's, whether it came while the first was still queued or while it played.
TEST_F(SoundRendererAheadTest, NewSoundCutsTheQueuedOneAtItsFrame)
{
    const std::int64_t from = FOutput.Position();
    FRenderer.Start(TProducer::Gui, Level(0.5f, 40000), ++FSeq, RequestFor(from + 500));
    std::vector<float> out = FOutput.Pull(256);
    FRenderer.Start(TProducer::Gui, Level(0.25f, 300), ++FSeq, RequestFor(from + 1500));
    const std::vector<float> rest = FOutput.Pull(3000);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(RunEnd(out, 0, 0.0f), 500u);
    EXPECT_EQ(RunEnd(out, 500, 0.5f), 1500u);
    EXPECT_EQ(RunEnd(out, 1500, 0.25f), 1800u);
    EXPECT_EQ(RunEnd(out, 1800, 0.0f), out.size());

    FRenderer.Start(TProducer::Gui, Level(0.5f, 40000), ++FSeq, RequestFor(FOutput.Position() + 300));
    out = FOutput.Pull(1000); // playing now, and queued far beyond
    FRenderer.Start(TProducer::Gui, Level(0.25f, 300), ++FSeq, RequestFor(FOutput.Position() + 2000));
    out = FOutput.Pull(3000);
    EXPECT_EQ(RunEnd(out, 0, 0.5f), 2000u);
    EXPECT_EQ(RunEnd(out, 2000, 0.25f), 2300u);
    EXPECT_EQ(RunEnd(out, 2300, 0.0f), out.size());
}

// A tempo change's silence falls on frames queued already: it cuts the sound playing there,
// and a start queued beyond it that was asked for before it does not sound.
TEST_F(SoundRendererAheadTest, SilenceCutsTheQueueAtItsFrame)
{
    const std::int64_t from = FOutput.Position();
    FRenderer.Start(TProducer::Gui, Level(0.5f, 40000), ++FSeq, RequestFor(from + 300));
    FRenderer.Start(TProducer::Gui, Level(0.25f, 500), ++FSeq, RequestFor(from + 3000));
    std::vector<float> out = FOutput.Pull(512);
    FRenderer.Silence(TProducer::Gui, ++FSeq, RequestFor(from + 1200));
    const std::vector<float> rest = FOutput.Pull(4000);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(RunEnd(out, 0, 0.0f), 300u);
    EXPECT_EQ(RunEnd(out, 300, 0.5f), 1200u) << "cut at the silence's frame";
    EXPECT_EQ(RunEnd(out, 1200, 0.0f), out.size()) << "the start queued beyond it is dropped";
}

TEST_F(SoundRendererAheadTest, ReplacementTakesThePlaceOfAQueuedStart)
{
    const std::int64_t from = FOutput.Position();
    FRenderer.Start(TProducer::Gui, Level(0.5f, 100), 1, RequestFor(from + 1000));
    std::vector<float> out = FOutput.Pull(512);
    FRenderer.Replace(TProducer::Loader, Level(0.25f, 100), 1, RequestFor(from + 1000));
    const std::vector<float> rest = FOutput.Pull(1024);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(RunEnd(out, 0, 0.0f), 1000u);
    EXPECT_EQ(RunEnd(out, 1000, 0.25f), 1100u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.5f), 0);
}

TEST_F(SoundRendererTest, SoundForAnotherFormatIsIgnored)
{
    auto stereo = std::make_shared<const TSampleBuffer>(Rate, 2, std::vector<float>(200, 0.5f));
    auto slower = std::make_shared<const TSampleBuffer>(44100, 1, std::vector<float>(100, 0.5f));
    FRenderer.Start(TProducer::Gui, stereo, ++FSeq, RequestFor(1000));
    FRenderer.Start(TProducer::Gui, slower, ++FSeq, RequestFor(1100));
    const std::vector<float> out = FOutput.Pull(2000);
    EXPECT_EQ(RunEnd(out, 0, 0.0f), out.size());
}

TEST_F(SoundRendererTest, SoundsComeBackToTheirSenderToBeFreed)
{
    std::weak_ptr<const TSampleBuffer> watched;
    {
        auto sound = Level(0.5f, 10);
        watched = sound;
        FRenderer.Start(TProducer::Loader, sound, ++FSeq, RequestFor(600));
    }
    FOutput.Pull(2000);
    EXPECT_FALSE(watched.expired()); // the audio thread never frees it
    FRenderer.Collect(TProducer::Loader);
    EXPECT_TRUE(watched.expired());
}

TEST_F(SoundRendererTest, FullCommandRingRefusesWithoutBlocking)
{
    auto sound = Level(0.5f, 10);
    int accepted = 0;
    for (int i = 0; i < 100; ++i)
        accepted += FRenderer.Start(TProducer::Gui, sound, ++FSeq, RequestFor(1000 + i)) ? 1 : 0;
    EXPECT_EQ(accepted, 64);
    FOutput.Pull(256);
    EXPECT_TRUE(FRenderer.Start(TProducer::Gui, sound, ++FSeq, RequestFor(3000)));
}

// A slider dragged while the output is paused asks for a silence at every step. Taken while
// paused, they leave room for the clicks after them and still drop a sound the loader brings
// for a request older than they are; they stop at the first sound, which wakes the output.
TEST_F(SoundRendererTest, SilencesTakenWhilePausedLeaveRoomAndKeepTheirOrder)
{
    const std::uint64_t older = ++FSeq;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(FRenderer.Silence(TProducer::Gui, ++FSeq, RequestFor(0)));
    ASSERT_FALSE(FRenderer.Start(TProducer::Gui, Level(0.5f, 100), ++FSeq, RequestFor(1000))) << "the ring is full";

    FRenderer.TakeSilences();
    ASSERT_TRUE(FRenderer.Start(TProducer::Gui, Level(0.5f, 100), ++FSeq, RequestFor(1000)));
    ASSERT_TRUE(FRenderer.Silence(TProducer::Gui, ++FSeq, RequestFor(1050)));
    FRenderer.TakeSilences();
    EXPECT_TRUE(FRenderer.SoundAsked());
    ASSERT_TRUE(FRenderer.Start(TProducer::Loader, Level(0.25f, 100), older, RequestFor(1500)));

    const std::vector<float> out = FOutput.Pull(2000);
    EXPECT_EQ(RunEnd(out, 0, 0.0f), 1000u);
    EXPECT_EQ(RunEnd(out, 1000, 0.5f), 1050u) << "the silence after the start stays queued behind it";
    EXPECT_EQ(RunEnd(out, 1050, 0.0f), out.size()) << "the loader's older sound is dropped";
}

// A device 150 ppm fast against the monotonic clock, pulled a millisecond at a time, each block
// rendered one block before it is heard; the millisecond clock reads the same (fake) monotonic
// time and follows the rate the renderer publishes when it is joined to it.
class SoundRendererDeviceClockTest : public ::testing::Test {
protected:
    static constexpr double Ppm = 150;
    static constexpr int Block = 48;
    static constexpr TMonoNs ClickDelay = 20'000'000;

    explicit SoundRendererDeviceClockTest(bool Joined = true)
        : FRenderer(Joined ? FRate : nullptr), FOutput(Rate, 1, Origin, ClickDelay, Ppm)
    {
        FRenderer.Reset(Rate, 1, ClickDelay);
        FOutput.Start(FRenderer);
    }
    ~SoundRendererDeviceClockTest() override { FOutput.Stop(); }

    void PullBlock()
    {
        FNow = FOutput.FrameTime(FOutput.Position()) - FrameNs(Block, Rate);
        FOutput.Pull(Block, Block);
    }
    void PullFor(TMonoNs Duration)
    {
        const TMonoNs until = FNow + Duration;
        while (FNow < until)
            PullBlock();
    }
    // Asks for a click at each reading Steps[k] ms after the last, as a timer firing at those
    // readings does (its firing time BoundaryOf the reading), and returns the onset frames.
    std::vector<std::int64_t> ClicksAfter(const std::vector<std::uint32_t>& Steps)
    {
        std::uint32_t due = FClock.Now() + 1;
        std::size_t next = 0;
        std::uint64_t seq = 0;
        while (next < Steps.size() || FRenderer.Sounding()) {
            if (next < Steps.size() && static_cast<std::int32_t>(FClock.Now() - due) >= 0) {
                EXPECT_TRUE(FRenderer.Start(TProducer::Gui, Level(0.5f, 10), ++seq, FClock.BoundaryOf(due)));
                due += Steps[next++];
            }
            PullBlock();
        }
        std::vector<std::int64_t> onsets;
        for (TOnsetRecord record; FRenderer.NextOnset(record);) {
            EXPECT_FALSE(record.Late);
            onsets.push_back(record.Frame);
        }
        return onsets;
    }

    std::atomic<TMonoNs> FNow{Origin - FrameNs(Block, Rate)};
    std::shared_ptr<TClockRate> FRate = std::make_shared<TClockRate>([this] { return FNow.load(); });
    TSystemMsClock FClock{FRate};
    TSoundRenderer FRenderer;
    TOfflineOutput FOutput;
};

class SoundRendererUnjoinedClockTest : public SoundRendererDeviceClockTest {
protected:
    SoundRendererUnjoinedClockTest() : SoundRendererDeviceClockTest(false) {}
};

const std::vector<std::uint32_t> Steps{500, 17, 1, 83, 500, 250, 3, 17, 1000, 2, 500};

std::int64_t Sum(const std::vector<std::uint32_t>& Values, std::size_t Count)
{
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < Count; ++k)
        sum += Values[k];
    return sum;
}

// Once the frame clock has fitted the device, clicks asked for at device milliseconds land
// exactly 48 frames per millisecond apart, however long or short the steps.
TEST_F(SoundRendererDeviceClockTest, ClicksAtDeviceMillisecondsLandWholeMillisecondsOfFramesApart)
{
    PullFor(20'000'000'000);
    EXPECT_NEAR(FRate->Rate(), 1 + Ppm * 1e-6, 1e-7);
    const std::vector<std::int64_t> onsets = ClicksAfter(Steps);
    ASSERT_EQ(onsets.size(), Steps.size());
    for (std::size_t k = 1; k < onsets.size(); ++k)
        EXPECT_EQ(onsets[k] - onsets[0], 48 * Sum(Steps, k)) << k;
}

// The output's observations of the device are late by a wake-up jitter of up to 2 ms, never
// early, and the device's rate wanders by 50 ppm over half a minute (as the capture's null sink
// does with the clients it serves), so the fit's rate and phase keep moving. Clicks asked for from
// the third second on, through the fit's first 16 s, still land whole milliseconds of frames
// apart, but for a rare frame of rounding (a frame clock that let its mapping follow each fit's
// phase put 17 of these 59 intervals 1 to 3 frames off).
TEST(SoundRendererJitterTest, ClicksLandWholeMillisecondsOfFramesApartAsTheDeviceRateWanders)
{
    constexpr double Ppm = 150;
    constexpr int Block = 256;
    constexpr TMonoNs ClickDelay = 30'000'000;
    const double nsPerFrame = 1e9 / Rate / (1 + Ppm * 1e-6);
    auto truth = [&](std::int64_t frame) {
        const double wander = 240'000 * std::sin(2 * 3.141592653589793 * static_cast<double>(frame) / (30.0 * Rate));
        return Origin + std::llround(static_cast<double>(frame) * nsPerFrame + wander);
    };
    std::mt19937 random(7);
    std::exponential_distribution<double> lateness(1.0 / 250'000);

    std::atomic<TMonoNs> now{Origin};
    auto rate = std::make_shared<TClockRate>([&] { return now.load(); });
    TSystemMsClock clock(rate);
    TSoundRenderer renderer(rate);
    renderer.Reset(Rate, 1, ClickDelay);
    std::vector<float> out(Block);
    std::int64_t frame = 0;
    auto render = [&] {
        now = truth(frame) - FrameNs(Block, Rate);
        const TMonoNs late = std::min<TMonoNs>(static_cast<TMonoNs>(lateness(random)), 2'000'000);
        renderer.Render(out.data(), Block, truth(frame) + late);
        frame += Block;
    };
    while (truth(frame) < Origin + 3'000'000'000)
        render();
    std::vector<std::uint32_t> asked;
    std::uint64_t seq = 0;
    for (std::uint32_t due = clock.Now() + 1; truth(frame) < Origin + 18'000'000'000;) {
        if (static_cast<std::int32_t>(clock.Now() - due) >= 0) {
            renderer.Start(TProducer::Gui, Level(0.5f, 10), ++seq, clock.BoundaryOf(due));
            asked.push_back(due);
            due += Steps[asked.size() % Steps.size()];
        }
        render();
    }
    std::vector<std::int64_t> onsets;
    for (TOnsetRecord record; renderer.NextOnset(record);)
        onsets.push_back(record.Frame);
    ASSERT_EQ(onsets.size(), asked.size());
    int off = 0;
    for (std::size_t k = 1; k < onsets.size(); ++k) {
        const std::int64_t error = onsets[k] - onsets[k - 1] - 48 * static_cast<std::int64_t>(asked[k] - asked[k - 1]);
        EXPECT_LE(std::abs(error), 1) << k;
        off += error != 0 ? 1 : 0;
    }
    EXPECT_LE(off, 2);
}

// Without the rate the clock counts monotonic milliseconds, which on this device are 150 ppm
// longer: over the 2.9 s of steps the last click lands 21 frames late.
TEST_F(SoundRendererUnjoinedClockTest, ClicksAtMonotonicMillisecondsComeOutLongInTheDevicesFrames)
{
    PullFor(20'000'000'000);
    EXPECT_EQ(FRate->Rate(), 1.0);
    const std::vector<std::int64_t> onsets = ClicksAfter(Steps);
    ASSERT_EQ(onsets.size(), Steps.size());
    const double programmed = 48.0 * static_cast<double>(Sum(Steps, Steps.size() - 1));
    EXPECT_NEAR(static_cast<double>(onsets.back() - onsets.front()), programmed * (1 + Ppm * 1e-6), 1);
}

// The rate stays nominal until the frame clock has a second of the device to fit, is kept while
// the output pauses (the fit needs seconds), and is nominal again once another output comes;
// the clock's reading goes on through every turn without a jump.
TEST_F(SoundRendererDeviceClockTest, RateIsNominalUntilFittedKeptAcrossAPauseAndNominalForTheNextOutput)
{
    PullFor(500'000'000);
    EXPECT_EQ(FRate->Rate(), 1.0);
    PullFor(20'000'000'000);
    const double fitted = FRate->Rate();
    EXPECT_NEAR(fitted, 1 + Ppm * 1e-6, 1e-7);

    FNow += 5'000'000'000; // corked for five seconds
    FRenderer.Resume(ClickDelay);
    EXPECT_EQ(FRate->Rate(), fitted);
    const std::uint32_t before = FClock.Now();
    FOutput.Stop();
    FRenderer.Reset(Rate, 1, ClickDelay);
    EXPECT_EQ(FRate->Rate(), 1.0);
    EXPECT_EQ(FClock.Now(), before);
    FNow += 1'000'000'000;
    EXPECT_NEAR(FClock.Now() - before, 1'000u, 1u);
}

} // namespace
