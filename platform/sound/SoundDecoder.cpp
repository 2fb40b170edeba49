#include "SoundDecoder.h"

#ifdef _WIN32
#include <windows.h>
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1 // sf_wchar_open, for names outside the code page
#endif

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct TSndFileCloser {
    void operator()(SNDFILE* File) const { sf_close(File); }
};
using TSndFile = std::unique_ptr<SNDFILE, TSndFileCloser>;

constexpr sf_count_t ChunkFrames = 4096;

#ifndef _WIN32
// Only regular files: a FIFO or a device could block the open or never end. The
// descriptor is opened non-blocking, checked, then handed to libsndfile.
TSndFile OpenForReading(const std::filesystem::path& File, SF_INFO& Info)
{
    const int fd = open(File.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return nullptr;
    }
    return TSndFile(sf_open_fd(fd, SFM_READ, &Info, SF_TRUE));
}
#else
TSndFile OpenForReading(const std::filesystem::path& File, SF_INFO& Info)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(File, error))
        return nullptr;
    return TSndFile(sf_wchar_open(File.c_str(), SFM_READ, &Info));
}
#endif

std::vector<float> ReadFrames(SNDFILE* File, int Channels, std::int64_t MaxFrames)
{
    std::vector<float> samples;
    std::int64_t have = 0;
    while (have < MaxFrames) {
        const sf_count_t want = std::min<std::int64_t>(ChunkFrames, MaxFrames - have);
        samples.resize(static_cast<std::size_t>((have + want) * Channels));
        const sf_count_t got = sf_readf_float(File, samples.data() + have * Channels, want);
        if (got <= 0)
            break;
        have += got;
    }
    samples.resize(static_cast<std::size_t>(have * Channels));
    return samples;
}

// Mono is spread to every channel, many channels are averaged down to mono, and
// otherwise the leading channels are kept (front left and right come first).
std::vector<float> MapChannels(const std::vector<float>& In, int From, int To)
{
    if (From == To)
        return In;
    const std::size_t frames = In.size() / static_cast<std::size_t>(From);
    std::vector<float> out(frames * static_cast<std::size_t>(To), 0.0f);
    for (std::size_t f = 0; f < frames; ++f) {
        const float* in = &In[f * From];
        float* o = &out[f * To];
        if (From == 1) {
            std::fill(o, o + To, in[0]);
        } else if (To == 1) {
            float sum = 0;
            for (int c = 0; c < From; ++c)
                sum += in[c];
            o[0] = sum / static_cast<float>(From);
        } else {
            std::copy(in, in + std::min(From, To), o);
        }
    }
    return out;
}

std::vector<float> ConvertRate(const std::vector<float>& In, int Channels, int From, int To)
{
    if (From == To || In.empty())
        return In;
    const double ratio = static_cast<double>(To) / From;
    const long inFrames = static_cast<long>(In.size() / static_cast<std::size_t>(Channels));
    const long outFrames = static_cast<long>(std::ceil(inFrames * ratio)) + 1;
    std::vector<float> out(static_cast<std::size_t>(outFrames) * static_cast<std::size_t>(Channels));
    SRC_DATA data{};
    data.data_in = In.data();
    data.data_out = out.data();
    data.input_frames = inFrames;
    data.output_frames = outFrames;
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_MEDIUM_QUALITY, Channels) != 0)
        return {};
    out.resize(static_cast<std::size_t>(data.output_frames_gen) * static_cast<std::size_t>(Channels));
    return out;
}

} // namespace

TSoundDecoder::TSoundDecoder(int Rate, int Channels, TSoundLimits Limits)
    : FRate(Rate), FChannels(Channels), FLimits(Limits)
{
}

std::int64_t TSoundDecoder::MaxFrames(int Rate, int Channels) const
{
    const auto bySeconds = static_cast<std::int64_t>(FLimits.MaxSeconds * Rate);
    const std::int64_t byBytes = FLimits.MaxBytes / (static_cast<std::int64_t>(sizeof(float)) * Channels);
    return std::min(bySeconds, byBytes);
}

std::shared_ptr<const TSampleBuffer> TSoundDecoder::Decode(const std::filesystem::path& File) const
{
    SF_INFO info{};
    const TSndFile file = OpenForReading(File, info);
    if (!file || info.channels <= 0 || info.samplerate <= 0)
        return nullptr;
    std::vector<float> samples = ReadFrames(file.get(), info.channels, MaxFrames(info.samplerate, info.channels));
    if (samples.empty())
        return nullptr;
    // Convert the rate with as few channels as possible.
    const int working = std::min(info.channels, FChannels);
    samples = MapChannels(samples, info.channels, working);
    samples = ConvertRate(samples, working, info.samplerate, FRate);
    samples = MapChannels(samples, working, FChannels);
    samples.resize(std::min(samples.size(), static_cast<std::size_t>(MaxFrames(FRate, FChannels) * FChannels)));
    if (samples.empty())
        return nullptr;
    return std::make_shared<const TSampleBuffer>(FRate, FChannels, std::move(samples));
}

// 150 ms of a decaying 880 Hz sine with a soft attack, loud enough to be noticed.
std::shared_ptr<const TSampleBuffer> TSoundDecoder::Tone() const
{
    const int frames = FRate * 15 / 100;
    const double attack = FRate * 0.002;
    std::vector<float> samples(static_cast<std::size_t>(frames) * FChannels);
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / FRate;
        const double envelope = std::min(1.0, f / attack) * std::exp(-t / 0.05);
        const auto value = static_cast<float>(0.5 * envelope * std::sin(2 * std::numbers::pi * 880 * t));
        std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(f) * FChannels, FChannels, value);
    }
    return std::make_shared<const TSampleBuffer>(FRate, FChannels, std::move(samples));
}
