// The engine end to end: files found, decoded off the calling thread and placed on the
// offline output's frames, the fall-back for what cannot be played, the null stand-in.
#include "SoundEngine.h"

#include "Exception.h"
#include "OfflineOutput.h"
#include "OutputDelay.h"
#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

constexpr int Rate = 48000;
constexpr TMonoNs Origin = 2'000'000'000'000;
constexpr TMonoNs Delay = 20'000'000; // 960 frames

class SoundEngineTest : public ::testing::Test {
protected:
    // The engine takes ownership of the output it opens; FOutput keeps only a raw pointer to it,
    // for pulling frames. Each opening overwrites that pointer, so it follows the latest output
    // when a test builds a second engine or the device comes back.
    TSoundEngineConfig Config()
    {
        TSoundEngineConfig config;
        config.OpenOutput = [this] {
            auto output = std::make_unique<TOfflineOutput>(Rate, 1, Origin, Delay);
            FOutput = output.get();
            return output;
        };
        config.SearchDirs = {FDir.Path()};
        return config;
    }

    // Waits for the loader before handing the engine over, because the tests go on to use FOutput,
    // which is null until the OpenOutput callback has run.
    std::unique_ptr<TSoundEngine> Engine(TSoundEngineConfig Config)
    {
        auto engine = std::make_unique<TSoundEngine>(std::move(Config));
        engine->WaitIdle();
        return engine;
    }

    // Plays Name so that it lands Ahead frames from now on the offline output, lets the
    // loader finish, and returns the next Frames frames from that onset on.
    std::vector<float> PlayAndPull(TSoundEngine& Engine, const std::string& Name, std::int64_t Frames)
    {
        // Frames pulled before the loader finishes would make an undecoded sound late, so the
        // onset lies 1000 frames ahead and WaitIdle comes before the first Pull. Delay is
        // subtracted because a sound is heard that long after its requested time: from position 0,
        // frame 1000 is at Origin + 20.83 ms, so the request is for Origin + 0.83 ms. The 1000
        // frames before the onset must be silent, so an earlier sound has to have run out by then.
        constexpr std::int64_t Ahead = 1000;
        const std::int64_t onset = FOutput->Position() + Ahead;
        Engine.Play(Name, FOutput->FrameTime(onset) - Delay);
        Engine.WaitIdle();
        const std::vector<float> before = FOutput->Pull(Ahead);
        EXPECT_EQ(std::count(before.begin(), before.end(), 0.0f), Ahead) << "sound before its frame";
        return FOutput->Pull(Frames);
    }

    TTempDir FDir;
    // Not owned: it dangles once the engine that holds the output is gone, until the next engine
    // opens another.
    TOfflineOutput* FOutput = nullptr;
};

std::vector<float> Samples(const TSampleBuffer& Buffer)
{
    return {Buffer.Data(), Buffer.Data() + Buffer.Frames() * Buffer.Channels()};
}

// Sound then silence: the first Length samples equal Sound, the rest are zero.
void ExpectSoundThenSilence(const std::vector<float>& Out, const std::vector<float>& Sound)
{
    // Keeps std::equal from reading past the end of Out. A failed ASSERT leaves only this helper,
    // so the calling test carries on.
    ASSERT_GE(Out.size(), Sound.size());
    // Exact comparison of floats works because the test levels 0.5, 0.25 and 0.125 are exact in
    // binary and the files hold float samples at the output's own rate.
    EXPECT_TRUE(std::equal(Sound.begin(), Sound.end(), Out.begin()));
    EXPECT_EQ(std::count(Out.begin() + static_cast<std::ptrdiff_t>(Sound.size()), Out.end(), 0.0f),
              static_cast<std::ptrdiff_t>(Out.size() - Sound.size()));
}

TEST_F(SoundEngineTest, RelativeNameFromASearchFolderStartsOnItsFrame)
{
    WriteLevel(FDir / "click.wav", Rate, 700, 0.5);
    auto engine = Engine(Config());
    ExpectSoundThenSilence(PlayAndPull(*engine, "click.wav", 3000), std::vector<float>(700, 0.5f));
    TOnsetRecord record;
    ASSERT_TRUE(engine->NextOnset(record));
    EXPECT_EQ(record.Frame, 1000);
    EXPECT_FALSE(record.Late);
}

TEST_F(SoundEngineTest, CachedStartNeverWaitsForTheLoader)
{
    WriteLevel(FDir / "click.wav", Rate, 200, 0.5);
    WriteLevel(FDir / "new.wav", Rate, 200, 0.25);
    auto config = Config();
    config.RecheckAfter = 0; // even a start that wants its file checked does not wait for it
    auto engine = Engine(config);
    // Puts click.wav in the cache and plays it out: 200 of the 500 frames sound, so nothing of it
    // is left in the counts below.
    PlayAndPull(*engine, "click.wav", 500);
    // Hold the loader up: the cached sound still lands on its frame; an unknown one waits.
    std::promise<void> gate;
    engine->RunOnLoader([released = gate.get_future().share()] { released.wait(); });
    const std::int64_t onset = FOutput->Position() + 1000;
    engine->Play("click.wav", FOutput->FrameTime(onset) - Delay);
    engine->Play("new.wav", FOutput->FrameTime(onset + 500) - Delay);
    // No WaitIdle here, as it would wait for the held loader. Of the 2000 frames, click.wav fills
    // 1000 to 1199; new.wav was due at 1500 but is not decoded, so the last 800 stay silent.
    const std::vector<float> held = FOutput->Pull(2000);
    EXPECT_EQ(std::count(held.begin() + 1000, held.begin() + 1200, 0.5f), 200);
    EXPECT_EQ(std::count(held.begin() + 1200, held.end(), 0.0f), 800);
    // Once decoded it sounds at once, late, from its beginning.
    gate.set_value();
    engine->WaitIdle();
    // The position is now 500 frames past the onset asked for new.wav, yet all 200 of its frames
    // are heard, so lateness does not trim its start.
    const std::vector<float> after = FOutput->Pull(256);
    EXPECT_EQ(std::count(after.begin(), after.begin() + 200, 0.25f), 200);
}

TEST_F(SoundEngineTest, WhatCannotBePlayedGivesTheFallBackAndNothingElse)
{
    WriteLevel(FDir / "good.wav", Rate, 4800, 0.5);
    const std::string good = ReadBytes(FDir / "good.wav");
    WriteBytes(FDir / "empty.wav", "");
    WriteBytes(FDir / "text.wav", "not audio\n");
    // Thirty bytes end inside the WAV format chunk, before any sample data.
    WriteBytes(FDir / "cut.wav", good.substr(0, 30));
    WriteBytes(FDir / "garbage.wav", std::string(3000, '\x5a'));
    std::filesystem::create_directory(FDir / "folder.wav");
    // A plain blocking open of a FIFO for reading waits until a writer comes. None does here, so a
    // loader that opened it that way would hang, and WaitIdle with it.
    mkfifo((FDir / "fifo.wav").c_str(), 0600);
    auto engine = Engine(Config());
    const std::vector<float> fallback = Samples(*engine->FallbackSound());
    const std::vector<std::string> names{"missing.wav", "", "empty.wav", "text.wav", "cut.wav", "garbage.wav", "folder.wav",
                                   "fifo.wav", (FDir / "missing.wav").string()};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The 500 extra frames show that the fall-back ends, and leave the output quiet for the
        // silent lead-in that the next PlayAndPull expects.
        for (int again = 0; again < 2; ++again) // decoded and then remembered
            ExpectSoundThenSilence(PlayAndPull(*engine, name, static_cast<std::int64_t>(fallback.size()) + 500), fallback);
    }
}

TEST_F(SoundEngineTest, FallBackIsTheConfiguredSoundOrTheBuiltInTone)
{
    WriteLevel(FDir / "bell.wav", Rate, 300, 0.125);
    WriteBytes(FDir / "broken-bell.wav", "nothing");
    auto config = Config();
    config.FallbackFile = FDir / "bell.wav";
    auto engine = Engine(config);
    ExpectSoundThenSilence(PlayAndPull(*engine, "missing.wav", 1000), std::vector<float>(300, 0.125f));
    // Without this, the assignment below would build the second engine while the first was still
    // alive.
    engine.reset();
    config.FallbackFile = FDir / "broken-bell.wav";
    engine = Engine(config);
    // Made for the output's rate and its single channel, so its samples can be compared one by one
    // with what was pulled.
    const auto tone = TSoundDecoder(Rate, 1, {}).Tone();
    ExpectSoundThenSilence(PlayAndPull(*engine, "missing.wav", tone->Frames() + 100), Samples(*tone));
}

TEST_F(SoundEngineTest, EditedFileIsReadAgain)
{
    WriteLevel(FDir / "click.wav", Rate, 300, 0.5);
    auto config = Config();
    config.RecheckAfter = 0; // check the file at every start
    auto engine = Engine(config);
    ExpectSoundThenSilence(PlayAndPull(*engine, "click.wav", 1000), std::vector<float>(300, 0.5f));
    // Both length and level change, so a stale copy would fail on either. PlayAndPull pulls
    // nothing until the loader is idle, which lets the new version be read while the start is
    // still 1000 frames ahead.
    WriteLevel(FDir / "click.wav", Rate, 400, 0.25);
    ExpectSoundThenSilence(PlayAndPull(*engine, "click.wav", 1000), std::vector<float>(400, 0.25f));
}

TEST_F(SoundEngineTest, SilenceEndsTheSoundOnItsFrame)
{
    WriteLevel(FDir / "long.wav", Rate, Rate, 0.5);
    auto engine = Engine(Config());
    const std::vector<float> start = PlayAndPull(*engine, "long.wav", 512);
    EXPECT_EQ(std::count(start.begin(), start.end(), 0.5f), 512);
    engine->Silence(FOutput->FrameTime(FOutput->Position() + 100) - Delay);
    // After 512 frames, 47488 of the file's 48000 are left, so silence from frame 100 on can only
    // come from the cut, not from the sound running out.
    const std::vector<float> rest = FOutput->Pull(Rate);
    EXPECT_EQ(std::count(rest.begin(), rest.begin() + 100, 0.5f), 100);
    EXPECT_EQ(std::count(rest.begin() + 100, rest.end(), 0.0f), Rate - 100);
}

TEST_F(SoundEngineTest, MissingDeviceGivesTheNullOutputOneLineAndALaterRetry)
{
    WriteLevel(FDir / "click.wav", Rate, 300, 0.5);
    std::atomic<int> attempts{0};
    std::atomic<bool> deviceBack{false};
    auto config = Config();
    // A copy, since config.OpenOutput is replaced next and the new callback still needs the
    // original to open the offline output.
    const auto openOffline = config.OpenOutput;
    config.OpenOutput = [&, openOffline]() -> std::unique_ptr<TAudioOutput> {
        ++attempts;
        if (!deviceBack)
            throw Exception("no default audio output device");
        return openOffline();
    };
    config.RetryInterval = 3'600'000'000'000; // an hour: no retry in this test's lifetime
    // Capture starts before the engine is built, because the line about the missing device comes
    // from the first attempt to open it.
    testing::internal::CaptureStderr();
    auto engine = Engine(config);
    for (int i = 0; i < 5; ++i)
        engine->Play("click.wav", MonoNow());
    engine->WaitIdle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "cadentix: no default audio output device; clicks are silent until an audio output can be opened.\n");
    EXPECT_EQ(engine->OutputName(), "null");
    EXPECT_TRUE(engine->OnStandIn());
    EXPECT_EQ(attempts, 1);

    // Retried at a play once the interval has passed, quietly while it still fails.
    engine.reset();
    config.RetryInterval = 0;
    testing::internal::CaptureStderr();
    engine = Engine(config);
    engine->Play("click.wav", MonoNow());
    engine->WaitIdle();
    // One attempt by the first engine, one when the second was built and one retry at its play.
    EXPECT_EQ(attempts, 3);
    deviceBack = true;
    engine->Play("click.wav", MonoNow());
    engine->WaitIdle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              said + "cadentix: sound is back: clicks play on audio output \"offline\".\n")
        << "one line when it fails, quiet retries, one line when sound is back";
    EXPECT_EQ(engine->OutputName(), "offline");
    EXPECT_FALSE(engine->OnStandIn());
    ExpectSoundThenSilence(PlayAndPull(*engine, "click.wav", 1000), std::vector<float>(300, 0.5f));
}

TEST_F(SoundEngineTest, DeviceThatFailsWhileRunningIsReplacedByTheNullOutput)
{
    WriteLevel(FDir / "click.wav", Rate, 300, 0.5);
    auto config = Config();
    config.RecheckAfter = 0; // every start keeps the loader busy: the health check must still run
    auto engine = Engine(config);
    testing::internal::CaptureStderr();
    FOutput->Fail();
    // The failure is noticed in real time, not by pulling frames, so the loop polls; the deadline
    // turns a missed failure into a failed test instead of an endless one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!engine->OnStandIn() && std::chrono::steady_clock::now() < deadline) {
        engine->Play("click.wav", MonoNow());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(engine->OnStandIn());
    EXPECT_EQ(engine->OutputName(), "null");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cadentix: audio output \"offline\" stopped working; clicks are silent until an audio output can be "
              "opened.\n");
}

TEST(SoundEngineEnvironmentTest, NullChoiceOpensNoDeviceAndSaysNothing)
{
    testing::internal::CaptureStderr();
    TSoundEngine engine(TSoundEngineConfig::FromEnvironment()); // CADENTIX_AUDIO=null in every test run
    engine.Play("Sound1.wav", MonoNow());
    engine.WaitIdle();
    EXPECT_EQ(engine.OutputName(), "null");
    // The output is called "null" both when chosen and when standing in for a lost device; only
    // OnStandIn tells the two apart.
    EXPECT_FALSE(engine.OnStandIn());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
