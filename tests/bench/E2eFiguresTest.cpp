#include "E2eFigures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <memory>
#include <string>

namespace {

constexpr int Rate = 48000;
constexpr std::uint16_t IntervalMs = 500;

std::vector<float> ReadSound(const std::string& Name)
{
    SF_INFO info{};
    const std::string path = std::string(CADENTIX_SOUND_DIR) + "/" + Name;
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
    EXPECT_TRUE(file) << path;
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file.get(), frames.data(), info.frames);
    std::vector<float> mono;
    for (std::size_t i = 0; i < frames.size(); i += static_cast<std::size_t>(info.channels))
        mono.push_back(frames[i]);
    return mono;
}

// What a stop before a play may have done to its first click.
struct TFirstFault {
    const char* What;
    int SilentFrames;  // the first frames of the first click the sink took before it was written
    int LateFrames;    // the first click placed that much late
    bool Lost;         // the first click not heard at all
};

// A play of 120 BPM 4/4 recorded from a stereo monitor: 8 clicks, the accent on each bar's first,
// each the tick's moment later; the first one as Fault leaves it. Onsets found as the bench does.
TRunResult Recorded(const TFirstFault& Fault)
{
    const std::vector<float> accent = ReadSound("Sound1.wav");
    const std::vector<float> beat = ReadSound("Sound2.wav");
    TRunResult run;
    run.Interval = IntervalMs;
    run.Recording = std::make_shared<TRecording>(Rate, 2, 0, 5 * Rate);
    TRecording& tape = *run.Recording;
    constexpr std::int64_t lead = Rate / 10;
    for (int k = 0; k < 8; ++k) {
        const std::string name = k % 4 == 0 ? "Sound1.wav" : "Sound2.wav";
        const TMonoNs when = FrameNs(lead + k * IntervalMs * Rate / 1000, Rate);
        run.Ticks.push_back({when, when, static_cast<std::uint32_t>(k * IntervalMs), when, when, when, k});
        run.Calls.push_back({when, when, name});
        if (k == 0 && Fault.Lost)
            continue;
        const std::vector<float>& sound = k % 4 == 0 ? accent : beat;
        const std::int64_t at = tape.FrameOf(when) + (k == 0 ? Fault.LateFrames : 0);
        for (std::size_t i = k == 0 ? static_cast<std::size_t>(Fault.SilentFrames) : 0; i < sound.size(); ++i) {
            tape.Samples[static_cast<std::size_t>((at + static_cast<std::int64_t>(i)) * 2)] = sound[i];
            tape.Samples[static_cast<std::size_t>((at + static_cast<std::int64_t>(i)) * 2 + 1)] = sound[i];
        }
    }
    tape.Frames = tape.Capacity();
    const TOnsetFinder finder({std::string(CADENTIX_SOUND_DIR) + "/Sound1.wav", std::string(CADENTIX_SOUND_DIR) + "/Sound2.wav"});
    run.Onsets = finder.Find(tape.Samples.data(), tape.Frames.load(), tape.Channels);
    return run;
}

TEST(E2eFiguresTest, FirstClickIsToldWholeCutLateOrMissing)
{
    const TFirstFault faults[] = {
        {"whole", 0, 0, false},
        {"its first 23 frames taken as silence", 23, 0, false},
        {"its first 200 frames taken as silence", 200, 0, false},
        {"placed a frame late", 0, 1, false},
        {"lost", 0, 0, true},
    };
    for (const TFirstFault& fault : faults) {
        SCOPED_TRACE(fault.What);
        const TE2eFigures::TFirstClick first = TE2eFigures::Of(Recorded(fault)).First;
        EXPECT_EQ(first.Present, !fault.Lost);
        if (fault.Lost)
            continue;
        EXPECT_EQ(first.Others, 1);
        // A cut is told by its frames even where its peak survives it.
        if (fault.SilentFrames > 0)
            EXPECT_GE(first.FramesOff, fault.SilentFrames);
        else
            EXPECT_EQ(first.FramesOff, 0);
        if (fault.SilentFrames == 0) {
            EXPECT_NEAR(first.PeakDb, 0, 0.01);
            EXPECT_EQ(first.Interval, -fault.LateFrames);
            EXPECT_EQ(first.Placement, fault.LateFrames);
        }
        EXPECT_EQ(first.SoundInterval, 0);
    }
}

} // namespace
