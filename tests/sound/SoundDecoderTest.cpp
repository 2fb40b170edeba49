/*
 * Checks how sound files of many formats, rates and conditions turn into sample buffers at a
 * chosen output rate and channel count. The decoding tests write a file into a temporary directory
 * or take one from the source tree, decode it, and compare the frame count and onset with figures
 * worked out from the source; an empty result means nothing playable or a stopped decode. Tone and
 * FirstLoud work as a pair, one placing an onset at a known time and the other finding it after
 * conversion. Captured redirects descriptors 1 and 2 for the whole process while its body runs, so
 * threads started in a body must finish before it returns.
 */
#include "SoundDecoder.h"

#include "QuietStdio.h"

#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <numbers>
#include <thread>

namespace {

constexpr int Rate = 48000;

// 10 ms of silence, then a 1 kHz tone: where the tone begins shows the placement.
double Tone(std::int64_t Frame, int SourceRate)
{
    // Time is counted in the source's own rate, so the onset stays at 10 ms whatever the file:
    // frame 441 at 44100, frame 960 at 96000, and both belong at frame 480 once converted to
    // 48000.
    const double t = static_cast<double>(Frame) / SourceRate;
    return t < 0.01 ? 0.0 : 0.5 * std::sin(2 * std::numbers::pi * 1000 * (t - 0.01));
}

// Gives the first frame whose channel 0 sample exceeds 0.1 in size, or -1 if none does. For Tone
// at 48000, frame 481 is about 0.065 and frame 482 about 0.129, so the answer is 482; the other
// channels are not looked at.
std::int64_t FirstLoud(const TSampleBuffer& Buffer)
{
    for (std::int64_t f = 0; f < Buffer.Frames(); ++f)
        if (std::fabs(Buffer.Data()[f * Buffer.Channels()]) > 0.1f)
            return f;
    return -1;
}

TEST(SoundDecoderTest, ReadsEveryCommonFormatAtTheOutputRateAndChannels)
{
    struct TCase {
        const char* Name;
        int Format;
        int Rate;
        int Channels;
    };
    // The list mixes sample widths, containers and compression with rates below, at and above
    // 48000, and with one, two and six channels, so that both output layouts need channels spread,
    // kept or reduced.
    const TCase cases[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 48000, 1},
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1},
        {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2},
        {"s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 48000, 1},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2},
        {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 48000, 1},
        {"s16-44k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
        {"s16-22k-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2},
        {"s16-96k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 1},
        {"six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6},
        {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1},
        {"aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 1},
    };
    TTempDir dir;
    for (const int outChannels : {1, 2}) {
        const TSoundDecoder decoder(Rate, outChannels, {});
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << " to " << outChannels << " channels");
            // A tenth of a second is a whole number of frames at each rate listed, for example
            // 2205 at 22050 and 9600 at 96000, and each should come out as about 4800 frames.
            const std::int64_t frames = c.Rate / 10; // 100 ms
            WriteSound(dir / c.Name, c.Format, c.Rate, c.Channels, frames,
                       [&](std::int64_t f, int) { return Tone(f, c.Rate); });
            const auto buffer = decoder.Decode(dir / c.Name);
            ASSERT_TRUE(buffer);
            EXPECT_EQ(buffer->Rate(), Rate);
            EXPECT_EQ(buffer->Channels(), outChannels);
            // Two frames of leeway allow for rounding at the ends of a rate conversion.
            EXPECT_NEAR(static_cast<double>(buffer->Frames()), Rate / 10.0, 2.0);
            // The tone begins 10 ms in (after its first rising quarter wave reaches 0.1).
            EXPECT_NEAR(static_cast<double>(FirstLoud(*buffer)), 480 + 1.6, 3.0);
        }
    }
}

TEST(SoundDecoderTest, LongFileIsCutAtTheLimits)
{
    TTempDir dir;
    WriteSound(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, Rate * 3, [](std::int64_t, int) { return 0.25; });
    // Each of the three decoders has one limit tight enough to cut the 144000 frames, in the order
    // seconds, bytes of decoded sound, frames read. 1.5 s gives 72000 frames, far below what the
    // other two allow.
    const TSoundDecoder bySeconds(Rate, 2, {1.5, 64ll << 20, 1'440'000});
    EXPECT_EQ(bySeconds.Decode(dir / "long.wav")->Frames(), Rate * 3 / 2);
    // A decoded frame is two floats, 8 bytes, so 8000 bytes hold 1000 frames.
    const TSoundDecoder byBytes(Rate, 2, {30.0, 8 * 1000, 1'440'000});
    EXPECT_EQ(byBytes.Decode(dir / "long.wav")->Frames(), 1000);
    // The file is already at the output rate, so 4800 frames read are 4800 frames decoded.
    const TSoundDecoder byInput(Rate, 2, {30.0, 64ll << 20, 4800});
    EXPECT_EQ(byInput.Decode(dir / "long.wav")->Frames(), 4800);
}

TEST(SoundDecoderTest, FilesOfHighRatesAreReadOnlyUpToTheInputLimit)
{
    // 1,440,000 frames bound the conversion's work: 30 s at 48 kHz, a 96 kHz file of 12 s
    // whole, but only the first 1.9 s of a 768 kHz one.
    struct TCase {
        int Rate;
        std::int64_t Frames;
        std::int64_t Decoded;
    };
    // The expected length is the smaller of the file and 1,440,000 input frames, divided by the
    // rate ratio. At 192000 the file has 1,536,000 frames, so it is cut and gives 360,000; at
    // 96000 it has 1,152,000, so it stays whole and gives 576,000.
    const TCase cases[] = {
        {768000, 768000 * 3, 1'440'000 / 16},
        {192000, 192000 * 8, 1'440'000 / 4},
        {96000, 96000 * 12, 96000 * 12 / 2},
    };
    TTempDir dir;
    const TSoundDecoder decoder(Rate, 1, {});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rate);
        WriteSound(dir / "high.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.Rate, 1, c.Frames,
                   [](std::int64_t, int) { return 0.25; });
        const auto buffer = decoder.Decode(dir / "high.wav");
        ASSERT_TRUE(buffer);
        EXPECT_NEAR(static_cast<double>(buffer->Frames()), static_cast<double>(c.Decoded), 2.0);
    }
}

TEST(SoundDecoderTest, StopEndsADecode)
{
    // With the bounds raised, this file takes a second or more to convert.
    TTempDir dir;
    WriteSound(dir / "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 192000, 1, 192000 * 15,
               [](std::int64_t f, int) { return 0.5 * std::sin(f * 0.01); });
    const TSoundDecoder decoder(Rate, 2, {600.0, 1ll << 32, 1ll << 32});

    // A stop requested before the decode begins must already give nothing.
    std::stop_source before;
    before.request_stop();
    EXPECT_FALSE(decoder.Decode(dir / "long.wav", before.get_token()));

    // The source is declared before the future because the task refers to it: a future from
    // std::async waits for its task when destroyed, and it is destroyed first.
    std::stop_source during;
    auto decoded = std::async(std::launch::async, [&] { return decoder.Decode(dir / "long.wav", during.get_token()); });
    // The pause gives the decode time to get under way. It must stay much shorter than the
    // conversion, since a decode that finished first would return a buffer and fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    during.request_stop();
    EXPECT_FALSE(decoded.get());
}

// What Body wrote to standard output and error.
std::string Captured(const std::function<void()>& Body)
{
    TTempDir dir;
    const std::filesystem::path file = dir / "captured.txt";
    // Text still buffered from before must go out to the real terminal now, or it would end up in
    // the captured file.
    std::fflush(stdout);
    std::fflush(stderr);
    const int sink = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = dup(1);
    const int err = dup(2);
    // Both descriptors share one open file and so one write position, which keeps output and error
    // text in the order written instead of overwriting each other.
    dup2(sink, 1);
    dup2(sink, 2);
    close(sink);
    Body();
    // Flushed while the descriptors still point at the file; after the restore, buffered text
    // would go to the terminal and be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    return ReadBytes(file);
}

// Damaged files on which libsndfile's ALAC reader and mpg123 print to the terminal.
void WriteNoisyFiles(const TTempDir& Dir)
{
    const auto sine = [](std::int64_t f, int) { return 0.5 * std::sin(f * 0.05); };
    WriteSound(Dir / "good.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, Rate, 1, Rate, sine);
    std::string caf = ReadBytes(Dir / "good.caf");
    // The last byte of the packet table says another byte follows.
    const std::size_t pakt = caf.find("pakt");
    ASSERT_NE(pakt, std::string::npos);
    // A CAF chunk has a four-letter type, then an eight-byte size with the highest byte first,
    // then its data. The data therefore starts 12 bytes after the type, and a size of 300 puts the
    // last byte at offset 311. The cast to unsigned char keeps a byte of 0x80 or more from being
    // sign-extended over the higher bytes.
    std::uint64_t size = 0;
    for (int i = 0; i < 8; ++i)
        size = size << 8 | static_cast<unsigned char>(caf[pakt + 4 + i]);
    caf[pakt + 12 + size - 1] = static_cast<char>(0xff);
    WriteBytes(Dir / "noisy.caf", caf);

    WriteSound(Dir / "good.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, Rate, 1, Rate, sine);
    std::string mp3 = ReadBytes(Dir / "good.mp3");
    // Only 700 bytes in the middle are overwritten, so the frames before and after remain and the
    // file still has something to play.
    for (std::size_t i = mp3.size() / 2; i < mp3.size() / 2 + 700; ++i)
        mp3[i] = static_cast<char>(i * 37);
    WriteBytes(Dir / "noisy.mp3", mp3);
}

TEST(SoundDecoderTest, LibrariesKeepTheTerminalQuiet)
{
    TTempDir dir;
    WriteNoisyFiles(dir);
    const std::filesystem::path files[] = {dir / "noisy.caf", dir / "noisy.mp3"};
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        // Read straight through libsndfile, the file does print.
        const std::string raw = Captured([&] {
            SF_INFO info{};
            SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
            std::vector<float> samples(static_cast<std::size_t>(Rate * 2));
            if (sound)
                sf_readf_float(sound, samples.data(), Rate);
            sf_close(sound);
        });
        // Without this check the quiet decode below would prove nothing, as the file might not
        // have provoked any message.
        ASSERT_NE(raw, "");
        std::shared_ptr<const TSampleBuffer> buffer;
        EXPECT_EQ(Captured([&] { buffer = TSoundDecoder(Rate, 2, {}).Decode(file); }), "");
        EXPECT_TRUE(buffer); // what the file holds still plays
    }
}

// A decode on the loader thread silences the libraries, not the program: a line the program
// says meanwhile on another thread (a failed save, a lost output) still reaches the terminal.
TEST(SoundDecoderTest, TheProgramsOwnLinesGetThroughWhileTheLibrariesAreSilenced)
{
    // The two promises fix the order: the guard is in place, then the program's line is said, then
    // the complaint is written while the guard still lives. The join ends the guard before
    // Captured puts the descriptors back.
    const std::string seen = Captured([] {
        std::promise<void> silenced, said;
        std::thread decoding([&] {
            const TQuietStdio quiet;
            silenced.set_value();
            said.get_future().wait();
            std::fputs("a library's complaint\n", stderr);
        });
        silenced.get_future().wait();
        SayOnStandardError("cadentix: the settings could not be saved");
        said.set_value();
        decoding.join();
    });
    // Comparing the whole text checks both sides at once: the program's line arrived, ended by a
    // newline, and the complaint did not.
    EXPECT_EQ(seen, "cadentix: the settings could not be saved\n");
}

TEST(SoundDecoderTest, WhatCannotBePlayedGivesNothing)
{
    TTempDir dir;
    WriteLevel(dir / "good.wav", Rate, 4800, 0.5);
    const std::string good = ReadBytes(dir / "good.wav");
    WriteBytes(dir / "empty.wav", "");
    WriteBytes(dir / "text.wav", "This is not a sound file at all, only some words.\n");
    // With the usual 44-byte WAV header, 30 bytes end inside the format chunk and 44 bytes end
    // just before the first sample.
    WriteBytes(dir / "header-cut.wav", good.substr(0, 30));
    WriteBytes(dir / "no-frames.wav", good.substr(0, 44));
    std::string garbage(4096, '\0');
    // The bytes look random but are the same on each run, so a failure can be repeated.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteBytes(dir / "garbage.wav", garbage);
    // The size field, lowest byte first, claims 0x7fffffff bytes where only about 4 KB follow, and
    // the format chunk is garbage.
    WriteBytes(dir / "riff-garbage.wav", "RIFF\xff\xff\xff\x7fWAVEfmt " + garbage);
    std::filesystem::create_directory(dir / "folder.wav");
    mkfifo((dir / "fifo.wav").c_str(), 0600); // would block an open for reading forever
    const TSoundDecoder decoder(Rate, 2, {});
    for (const char* name : {"missing.wav", "empty.wav", "text.wav", "header-cut.wav", "no-frames.wav", "garbage.wav",
                             "riff-garbage.wav", "folder.wav", "fifo.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decoder.Decode(dir / name));
    }
}

TEST(SoundDecoderTest, FileCutShortInItsDataPlaysWhatItHolds)
{
    // libsndfile opens it without an error and finds fewer frames than the header says.
    TTempDir dir;
    WriteLevel(dir / "full.wav", Rate, 4800, 0.5);
    const std::string full = ReadBytes(dir / "full.wav");
    WriteBytes(dir / "cut.wav", full.substr(0, full.size() / 2));
    const auto buffer = TSoundDecoder(Rate, 1, {}).Decode(dir / "cut.wav");
    ASSERT_TRUE(buffer);
    EXPECT_GT(buffer->Frames(), 2000);
    // The header takes its share of the half that is kept, so fewer than half of the 4800 frames
    // are left.
    EXPECT_LT(buffer->Frames(), 2400);
}

TEST(SoundDecoderTest, CompressedFileCutShortNeverTrustsItsFrameCount)
{
    // A cut Ogg file may claim 2^63 - 1 frames; reading stops where its data does.
    TTempDir dir;
    WriteSound(dir / "full.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, Rate, 1, Rate, [](std::int64_t f, int) {
        return 0.5 * std::sin(f * 0.05);
    });
    const std::string full = ReadBytes(dir / "full.ogg");
    for (const std::size_t keep : {full.size() / 2, full.size() - 7, std::size_t{200}}) {
        SCOPED_TRACE(keep);
        WriteBytes(dir / "cut.ogg", full.substr(0, keep));
        const auto buffer = TSoundDecoder(Rate, 1, {}).Decode(dir / "cut.ogg");
        // Either outcome is accepted, no buffer or a shortened one; what must not happen is more
        // than the one second that was encoded.
        EXPECT_LE(buffer ? buffer->Frames() : 0, Rate);
    }
}

TEST(SoundDecoderTest, ToneIsShortAndAudible)
{
    const auto tone = TSoundDecoder(44100, 2, {}).Tone();
    EXPECT_EQ(tone->Rate(), 44100);
    EXPECT_EQ(tone->Channels(), 2);
    // 44100 / 5 is 8820 frames, or 200 ms at the rate this decoder was given.
    EXPECT_LE(tone->Frames(), 44100 / 5);
    EXPECT_GE(FirstLoud(*tone), 0);
}

TEST(SoundDecoderTest, DefaultSoundsAreShortSixteenBitMonoClicks)
{
    for (int i = 1; i <= 4; ++i) {
        const std::filesystem::path file =
            std::filesystem::path(CADENTIX_SOURCE_DIR) / "resources/sounds" / ("Sound" + std::to_string(i) + ".wav");
        SCOPED_TRACE(file.string());
        SF_INFO info{};
        SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_TRUE(sound);
        sf_close(sound);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 48000);
        // 2880 frames, which is 60 ms.
        EXPECT_LE(info.frames, 48000 * 60 / 1000);
        const auto buffer = TSoundDecoder(Rate, 2, {}).Decode(file);
        ASSERT_TRUE(buffer);
        EXPECT_LE(FirstLoud(*buffer), 48); // the click starts within a millisecond
    }
}

} // namespace
