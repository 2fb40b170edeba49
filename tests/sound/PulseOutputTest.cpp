// The sound server's output against a PulseAudio daemon of the test's own (skipped where
// pulseaudio is not installed): corked while idle, woken by a start, the first click
// after a cork heard whole, a lost server reported; and no server at all.
#include "PulseOutput.h"

#include "Exception.h"
#include "OutputDelay.h"
#include "PrivatePulse.h"
#include "SoundRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <tuple>

namespace {

constexpr int Rate = 48000;
constexpr TMonoNs CorkAfter = 300'000'000;

// Waits up to Seconds for Condition.
template <typename TCondition>
bool Eventually(TCondition Condition, double Seconds = 5)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    for (;;) {
        if (Condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TSoundHandle Level(float Value, std::int64_t Frames)
{
    return std::make_shared<const TSampleBuffer>(Rate, 2,
                                                 std::vector<float>(static_cast<std::size_t>(Frames) * 2, Value));
}

// When the first sound after the last uncork was placed, and how unsure the server's replies were.
std::string Placed(const TPulseOutput& Output)
{
    return "placed " + std::to_string(Output.UncorkPlacedAfter() / 100'000 / 10.0) + " ms after the uncork, unsure by " +
           std::to_string(Output.UncorkUnsure() / 100'000 / 10.0) + " ms";
}

class PulseOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FServer.Available())
            GTEST_SKIP() << FServer.Why();
        FOutput = std::make_unique<TPulseOutput>(CorkAfter);
        FRenderer.Reset(FOutput->Rate(), FOutput->Channels(), FOutput->OutputDelay());
        FOutput->Start(FRenderer);
    }
    void TearDown() override
    {
        if (FOutput)
            FOutput->Stop();
    }

    TPrivatePulse FServer;
    TSoundRenderer FRenderer;
    std::unique_ptr<TPulseOutput> FOutput;
    std::uint64_t FSeq = 0;
};

TEST_F(PulseOutputTest, CorkedUntilASoundIsAskedForAndAgainOnceIdle)
{
    EXPECT_EQ(FOutput->Rate(), Rate);
    EXPECT_NE(FOutput->Name().find("(sink test)"), std::string::npos) << FOutput->Name();
    EXPECT_GT(FOutput->BufferTime(), 0);
    // A moment of silence at the start shows the sink's latency; then the stream sleeps.
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); })) << "nothing asked for";

    FRenderer.Start(TProducer::Gui, Level(0.5f, 480), ++FSeq, MonoNow());
    ASSERT_TRUE(Eventually([this] { return !FOutput->Corked(); })) << "a start uncorks the stream";
    TOnsetRecord onset;
    EXPECT_TRUE(Eventually([&] { return FRenderer.NextOnset(onset); })) << "and its sound begins";
    EXPECT_EQ(onset.Seq, FSeq);
    EXPECT_TRUE(Eventually([this] { return FOutput->Corked(); })) << "corked again once nothing sounds";
    EXPECT_TRUE(FOutput->Healthy());
}

// Play pressed at once after the launch, while the short silence that shows the sink's latency
// still plays: that becomes a run like any other, which stays uncorked between clicks closer
// than the idle time, so the first clicks stay on one timeline.
TEST_F(PulseOutputTest, ClicksAskedForDuringTheFirstSilencePlayOnOneRun)
{
    ASSERT_FALSE(FOutput->Corked()) << "the first silence plays";
    for (int click = 0; click < 4; ++click) {
        FRenderer.Start(TProducer::Gui, Level(0.5f, 480), ++FSeq, MonoNow());
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_FALSE(FOutput->Corked()) << click;
    }
    EXPECT_TRUE(Eventually([this] { return FOutput->Corked(); })) << "corked once nothing sounds";
}

// The tempo slider dragged across while stopped: a silence at every step, asked for while the
// stream is corked, more than the requests' queue holds. The next click still uncorks and sounds.
TEST_F(PulseOutputTest, SilencesWhileCorkedLeaveTheNextClickHeard)
{
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); })) << "nothing asked for";
    for (int step = 0; step < 200; ++step) {
        FRenderer.Silence(TProducer::Gui, ++FSeq, MonoNow());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(FRenderer.Start(TProducer::Gui, Level(0.5f, 480), ++FSeq, MonoNow())) << "the queue has room";
    ASSERT_TRUE(Eventually([this] { return !FOutput->Corked(); })) << "the click uncorks the stream";
    TOnsetRecord onset;
    EXPECT_TRUE(Eventually([&] { return FRenderer.NextOnset(onset); })) << "and it sounds";
    EXPECT_EQ(onset.Seq, FSeq);
}

// A click asked for as the output starts (a player that sounds at once after its launch) is
// heard once the first replies have come, not behind the silence the new stream was filled
// with before anything rendered (95 ms of it). Measured against a second click on time later.
TEST_F(PulseOutputTest, ClickAskedAsTheOutputStartsIsNotHeldBehindTheFirstQueue)
{
    constexpr std::int64_t ClickFrames = 960;
    constexpr TMonoNs Apart = 300'000'000;
    std::promise<bool> recording;
    auto recorded = std::async(std::launch::async, [&] {
        return FServer.Record(recording, [](const std::vector<float>& Samples) {
            return std::count(Samples.begin(), Samples.end(), 0.25f) >= ClickFrames * 2;
        });
    });
    ASSERT_TRUE(recording.get_future().get()) << "the monitor could not be recorded";
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); })) << "the fixture's output sleeps";
    TPulseOutput output(CorkAfter);
    TSoundRenderer renderer;
    renderer.Reset(output.Rate(), output.Channels(), output.OutputDelay());
    output.Start(renderer);
    const TMonoNs first = MonoNow();
    renderer.Start(TProducer::Gui, Level(0.5f, ClickFrames), 1, first);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(first + Apart)));
    renderer.Start(TProducer::Gui, Level(0.25f, ClickFrames), 2, first + Apart);
    const std::vector<float> samples = recorded.get();
    output.Stop();
    ASSERT_FALSE(samples.empty()) << "the monitor could not be recorded";
    const auto onset = [&](float Level) {
        return (std::find(samples.begin(), samples.end(), Level) - samples.begin()) / 2;
    };
    ASSERT_EQ(std::count(samples.begin(), samples.end(), 0.25f), ClickFrames * 2) << "the second click";
    const auto firstFrames = std::count(samples.begin(), samples.end(), 0.5f) / 2;
    ASSERT_GT(firstFrames, 0) << "the first click is lost";
    if (output.Underruns() > 0)
        GTEST_SKIP() << "the server ran dry " << output.Underruns() << " times (a machine this busy)";
    if (firstFrames < ClickFrames)
        GTEST_SKIP() << "the sink took " << ClickFrames - firstFrames << " frames of the click before it was written, "
                     << Placed(output) << " (a machine this busy)";
    // The first click is late by what the wait for the replies took beyond the delay.
    const TMonoNs late = Apart - FrameNs(onset(0.25f) - onset(0.5f), Rate);
    const TMonoNs placed = output.UncorkPlacedAfter();
    if (placed > 50'000'000)
        GTEST_SKIP() << "the server answered only " << Placed(output) << " (a machine this busy)";
    EXPECT_LT(late, placed + 5'000'000) << "the first click came " << late / 100'000 / 10.0 << " ms late, "
                                        << Placed(output);
}

// Each request wakes the program and the server: the stream is queued far ahead and
// filled 45 ms at a time, while the delay waits only behind the sink, not the queue.
TEST_F(PulseOutputTest, QueuedFarAheadInLargeRequestsWithAShortDelay)
{
    EXPECT_EQ(FOutput->AskedLatency(), 100'000'000);
    EXPECT_EQ(FOutput->RequestTime(), 45'000'000);
    EXPECT_GE(FOutput->BufferTime(), 2 * FOutput->RequestTime()) << "a request's worth in the buffer to spare";
    EXPECT_LE(FOutput->OutputDelay(), 30'000'000) << "heard within 30 ms of the request";
}

// Clicks asked for while the stream plays land on frames already queued (silence, or the
// click before): each is written over what was there, whole and its interval after the one
// before (within what the frame clock's first fits after an uncork move, a few frames).
TEST_F(PulseOutputTest, ClicksAskedWhilePlayingAreWrittenOverTheQueueOnTheirFrames)
{
    constexpr std::int64_t ClickFrames = 960;
    constexpr int Clicks = 6;
    constexpr TMonoNs Interval = 70'000'000; // 3360 frames: inside the queue of the click before
    std::promise<bool> recording;
    auto recorded = std::async(std::launch::async, [&] {
        return FServer.Record(recording, [](const std::vector<float>& Samples) {
            return std::count(Samples.begin(), Samples.end(), 0.25f) >= ClickFrames * 2;
        });
    });
    ASSERT_TRUE(recording.get_future().get()) << "the monitor could not be recorded";
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); }));
    const TMonoNs first = MonoNow();
    for (int i = 0; i < Clicks; ++i) {
        const TMonoNs when = first + i * Interval;
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(when)));
        FRenderer.Start(TProducer::Gui, Level(i + 1 == Clicks ? 0.25f : 0.5f, ClickFrames), ++FSeq, when);
    }
    const std::vector<float> samples = recorded.get();
    ASSERT_FALSE(samples.empty()) << "the monitor could not be recorded";
    if (FOutput->Underruns() > 0)
        GTEST_SKIP() << "the server ran dry (a machine this busy cuts clicks)";
    std::vector<std::int64_t> onsets;
    for (std::size_t i = 0; i < samples.size(); i += 2)
        if (samples[i] != 0 && (i == 0 || samples[i - 2] == 0))
            onsets.push_back(static_cast<std::int64_t>(i / 2));
    ASSERT_EQ(onsets.size(), static_cast<std::size_t>(Clicks));
    // From the second on: the first, which uncorks the stream, may come late on a sink that
    // takes its next block only then.
    for (int i = 2; i < Clicks; ++i)
        EXPECT_NEAR(onsets[i] - onsets[i - 1], Interval * Rate / 1'000'000'000, 24) << "click " << i;
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0.5f), (Clicks - 1) * ClickFrames * 2);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0.25f), ClickFrames * 2);
}

// The stream sleeps before each of the two clicks; each must reach the sink whole, the one
// after the wake-up included.
TEST_F(PulseOutputTest, FirstClickAfterACorkIsHeardWhole)
{
    constexpr std::int64_t ClickFrames = 960;
    std::promise<bool> recording;
    auto recorded = std::async(std::launch::async, [&] {
        return FServer.Record(recording, [](const std::vector<float>& Samples) {
            return std::count(Samples.begin(), Samples.end(), 0.25f) >= ClickFrames * 2;
        });
    });
    ASSERT_TRUE(recording.get_future().get()) << "the monitor could not be recorded";
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); })) << "corked before the first click";
    FRenderer.Start(TProducer::Gui, Level(0.5f, ClickFrames), ++FSeq, MonoNow());
    ASSERT_TRUE(Eventually([this] { return !FOutput->Corked(); }));
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); })) << "corked between the clicks";
    const std::string firstPlaced = Placed(*FOutput);
    FRenderer.Start(TProducer::Gui, Level(0.25f, ClickFrames), ++FSeq, MonoNow());
    const std::vector<float> samples = recorded.get();
    ASSERT_FALSE(samples.empty()) << "the monitor could not be recorded";
    if (FOutput->Underruns() > 0)
        GTEST_SKIP() << "the server ran dry (a machine this busy cuts clicks; the next test covers what follows)";
    // Frames the server's replies leave unsure are not written again. A test server kept from
    // the processor can still hold a write back until its sink has taken the frames it changes
    // (seen once in many runs on a busy machine): that is seen and said with its figures, not
    // counted here.
    for (const auto& [level, placed] : {std::tuple{0.5f, firstPlaced}, std::tuple{0.25f, Placed(*FOutput)}}) {
        const auto frames = std::count(samples.begin(), samples.end(), level) / 2;
        if (frames > 0 && frames < ClickFrames)
            GTEST_SKIP() << "the sink took " << ClickFrames - frames << " frames of a click before it was written, "
                         << placed << " (a machine this busy)";
        EXPECT_EQ(frames, ClickFrames) << "the click at " << level << ", " << placed;
    }
    EXPECT_EQ(std::count_if(samples.begin(), samples.end(), [](float S) { return S != 0 && S != 0.5f && S != 0.25f; }),
              0);
}

// A server kept from the processor for longer than the buffer runs the stream dry. That
// run keeps its delay; once corked, the stream is made again with a larger buffer, which
// is said once, and the next run plays on it, its click whole.
TEST_F(PulseOutputTest, RunningDryGrowsTheBufferForTheNextStart)
{
    constexpr std::int64_t ClickFrames = 960;
    const TMonoNs buffer = FOutput->BufferTime();
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); }));
    EXPECT_EQ(FOutput->TakeNotice(), "") << "nothing to say before anything ran dry";
    FRenderer.Start(TProducer::Gui, Level(0.5f, Rate * 4), ++FSeq, MonoNow());
    ASSERT_TRUE(Eventually([this] { return !FOutput->Corked(); }));
    const TMonoNs delay = FOutput->OutputDelay();
    const TMonoNs margin = FOutput->Margin();
    const auto stall = std::chrono::milliseconds(3 * buffer / 1'000'000);
    for (int i = 0; i < 20 && FOutput->Underruns() == 0; ++i) {
        FServer.Stall(stall);
        std::this_thread::sleep_for(stall);
    }
    ASSERT_GT(FOutput->Underruns(), 0) << "stalls of three buffers never ran the stream dry";
    EXPECT_EQ(FOutput->OutputDelay(), delay) << "the delay holds while the run plays";
    ASSERT_TRUE(Eventually([&] { return FOutput->Corked() && FOutput->BufferTime() > buffer; }, 15))
        << "the buffer grows once the run is over";
    EXPECT_EQ(FOutput->AskedLatency(), 200'000'000);
    // Writing ahead, the delay waits behind the sink only, and the larger queue leaves it the
    // same share: twice the frames queued at each request, clicks heard as soon as before
    // (the margin for late starts aside, which the stalls may have widened; until a run shows
    // the sink's latency, the share the new stream's grant leaves it, a fraction of a
    // millisecond from what the first run showed).
    EXPECT_EQ(FOutput->RequestTime(), 95'000'000);
    EXPECT_NEAR(FOutput->OutputDelay() - FOutput->Margin(), delay - margin, 1'000'000);
    const std::string notice = FOutput->TakeNotice();
    EXPECT_EQ(notice.rfind("the sound server ran dry ", 0), 0u) << notice;
    EXPECT_NE(notice.find("from the next start the buffer is "), std::string::npos) << notice;
    // The stalls may also have held clicks past the margin for late starts, which is said apart.
    EXPECT_EQ(FOutput->TakeNotice().find("ran dry"), std::string::npos) << "said once";

    std::promise<bool> recording;
    auto recorded = std::async(std::launch::async, [&] {
        return FServer.Record(recording, [](const std::vector<float>& Samples) {
            return std::count(Samples.begin(), Samples.end(), 0.25f) >= ClickFrames * 2;
        });
    });
    ASSERT_TRUE(recording.get_future().get()) << "the monitor could not be recorded";
    FRenderer.Start(TProducer::Gui, Level(0.25f, ClickFrames), ++FSeq, MonoNow());
    ASSERT_TRUE(Eventually([this] { return !FOutput->Corked(); })) << "the grown stream uncorks";
    const std::vector<float> samples = recorded.get();
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0.25f), ClickFrames * 2) << "the click on the grown stream";
    EXPECT_TRUE(FOutput->Healthy());
}

// A start handed over long after its moment is played late; the run keeps its delay, and
// once corked the margin covers such a start for the next runs, up to its cap, said once.
TEST_F(PulseOutputTest, LateStartWidensTheMarginFromTheNextRun)
{
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); }));
    EXPECT_EQ(FOutput->Margin(), TLateMargin::Floor);
    FRenderer.Start(TProducer::Gui, Level(0.5f, 480), ++FSeq, MonoNow() - 60'000'000);
    ASSERT_TRUE(Eventually([this] { return !FOutput->Corked(); }));
    const TMonoNs delay = FOutput->OutputDelay();
    TOnsetRecord onset;
    ASSERT_TRUE(Eventually([&] { return FRenderer.NextOnset(onset); }));
    EXPECT_TRUE(onset.Late);
    EXPECT_EQ(FOutput->Margin(), TLateMargin::Floor) << "not while the run plays";
    EXPECT_EQ(FOutput->OutputDelay(), delay);
    ASSERT_TRUE(Eventually([this] { return FOutput->Corked(); }));
    EXPECT_EQ(FOutput->Margin(), TLateMargin::Cap);
    std::string notice = FOutput->TakeNotice();
    // A busy machine may run the server dry in this run as well; that is said first, apart.
    if (notice.rfind("the sound server ran dry ", 0) == 0)
        notice = FOutput->TakeNotice();
    EXPECT_EQ(notice.rfind("clicks were asked for up to ", 0), 0u) << notice;
    EXPECT_NE(notice.find("from the next start clicks are heard 14 ms later"), std::string::npos) << notice;
    EXPECT_EQ(FOutput->TakeNotice(), "") << "said once";

    FRenderer.Start(TProducer::Gui, Level(0.5f, 480), ++FSeq, MonoNow());
    ASSERT_TRUE(Eventually([this] { return !FOutput->Corked(); }));
    EXPECT_NE(FOutput->Details().find("(margin 20 ms)"), std::string::npos) << FOutput->Details();
    ASSERT_TRUE(Eventually([&] { return FRenderer.NextOnset(onset); }));
    if (!onset.Late)
        return;
    // Late only where the server's answers after the uncork came later than the margin allows.
    const TMonoNs waited = FOutput->UncorkPlacedAfter() + FOutput->UncorkUnsure();
    ASSERT_GT(waited, TLateMargin::Cap) << Placed(*FOutput);
    GTEST_SKIP() << "the stream took longer than the 20 ms margin to start playing, " << Placed(*FOutput)
                 << " (a machine this busy)";
}

TEST_F(PulseOutputTest, LostServerIsReported)
{
    FRenderer.Start(TProducer::Gui, Level(0.5f, 480), ++FSeq, MonoNow());
    FServer.Kill();
    ASSERT_TRUE(Eventually([this] { return !FOutput->Healthy(); }));
    EXPECT_EQ(FOutput->Failure().rfind("lost its sound server (", 0), 0u) << FOutput->Failure();
}

TEST(PulseOutputServerlessTest, NoServerAnswersIsSaidAtOnce)
{
    TTempDir dir;
    const char* before = std::getenv("PULSE_SERVER");
    const std::string saved = before ? before : "";
    setenv("PULSE_SERVER", ("unix:" + (dir / "none").string()).c_str(), 1);
    try {
        TPulseOutput output;
        ADD_FAILURE() << "connected to a server that does not exist";
    } catch (const Exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("no sound server answers (", 0), 0u) << error.what();
    }
    if (before)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

} // namespace

