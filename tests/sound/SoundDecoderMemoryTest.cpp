// How much memory a decode holds at its peak, counted through operator new, which this
// test executable replaces (so it has no other tests).

#include "SoundDecoder.h"

#include "SoundFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> gInUse{0};
std::atomic<std::int64_t> gPeak{0};

// Each block carries its size in front of it, so that delete can count it off.
constexpr std::size_t Header = alignof(std::max_align_t);

void* Allocate(std::size_t Size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(Size + Header));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = Size;
    const std::int64_t now = gInUse += static_cast<std::int64_t>(Size);
    std::int64_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return block + Header;
}

void Release(void* Pointer) noexcept
{
    if (!Pointer)
        return;
    auto* block = static_cast<unsigned char*>(Pointer) - Header;
    gInUse -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void operator delete(void* Pointer) noexcept { Release(Pointer); }
void operator delete[](void* Pointer) noexcept { Release(Pointer); }
void operator delete(void* Pointer, std::size_t) noexcept { Release(Pointer); }
void operator delete[](void* Pointer, std::size_t) noexcept { Release(Pointer); }

namespace {

constexpr int Rate = 48000;

TEST(SoundDecoderMemoryTest, ADecodeHoldsNoMoreThanItsLimitAndAFewChunks)
{
    // Each file decodes to more than the limit allows, so the sound is cut at the limit.
    struct TCase {
        const char* Name;
        int Format;
        int Rate;
        int Channels;
    };
    const TCase cases[] = {
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1},    // spread to two channels
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},  // converted
        {"six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 6},     // converted, two kept
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2},  // compressed
    };
    constexpr std::int64_t Limit = 4 << 20;
    constexpr std::int64_t Slack = 256 << 10; // chunks, the converter's buffer, the sound's object
    TTempDir dir;
    const TSoundDecoder decoder(Rate, 2, {600.0, Limit, 1ll << 32});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteSound(dir / c.Name, c.Format, c.Rate, c.Channels, static_cast<std::int64_t>(c.Rate) * 12,
                   [](std::int64_t f, int ch) { return 0.3 * std::sin(f * 0.01 + ch); });
        const std::int64_t before = gInUse.load();
        gPeak = before;
        const auto buffer = decoder.Decode(dir / c.Name);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->Frames(), Limit / 8);
        EXPECT_LE(gPeak.load() - before, Limit + Slack);
    }
}

} // namespace
