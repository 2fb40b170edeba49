#include "SoundDecoder.h"

#include "QuietStdio.h"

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

// Every call into libsndfile is wrapped in a TQuietStdio: it and its codecs print to the
// terminal on damaged files.
struct TSndFileCloser {
    void operator()(SNDFILE* File) const
    {
        const TQuietStdio quiet;
        sf_close(File);
    }
};
using TSndFile = std::unique_ptr<SNDFILE, TSndFileCloser>;

struct TSrcStateDeleter {
    void operator()(SRC_STATE* State) const { src_delete(State); }
};
using TSrcState = std::unique_ptr<SRC_STATE, TSrcStateDeleter>;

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
    const TQuietStdio quiet;
    return TSndFile(sf_open_fd(fd, SFM_READ, &Info, SF_TRUE));
}
#else
TSndFile OpenForReading(const std::filesystem::path& File, SF_INFO& Info)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(File, error))
        return nullptr;
    const TQuietStdio quiet;
    return TSndFile(sf_wchar_open(File.c_str(), SFM_READ, &Info));
}
#endif

sf_count_t ReadChunk(SNDFILE* File, std::vector<float>& Chunk, int Channels, std::int64_t Frames)
{
    const TQuietStdio quiet;
    return sf_readf_float(File, Chunk.data(), std::min<std::int64_t>(Frames, static_cast<std::int64_t>(Chunk.size()) / Channels));
}

bool Rewind(SNDFILE* File)
{
    const TQuietStdio quiet;
    return sf_seek(File, 0, SEEK_SET) == 0;
}

// The frames the file says it holds, at most Limit; 0 when it does not say.
std::int64_t ClaimedFrames(const SF_INFO& Info, std::int64_t Limit)
{
    if (Info.frames <= 0 || Info.frames >= SF_COUNT_MAX)
        return 0;
    return std::min<std::int64_t>(Info.frames, Limit);
}

// Reads the file through from where it stands, then rewinds it: the frames it holds, at
// most Limit (0 when it cannot be rewound).
std::int64_t CountFrames(SNDFILE* File, int Channels, std::int64_t Limit, const std::stop_token& Stop)
{
    std::vector<float> chunk(static_cast<std::size_t>(ChunkFrames * Channels));
    std::int64_t have = 0;
    while (have < Limit && !Stop.stop_requested()) {
        const sf_count_t got = ReadChunk(File, chunk, Channels, Limit - have);
        if (got <= 0)
            break;
        have += got;
    }
    return Rewind(File) ? have : 0;
}

// Mono is spread to every channel, many channels are averaged down to mono, and
// otherwise the leading channels are kept (front left and right come first).
void MapFrame(const float* In, int From, float* Out, int To)
{
    if (From == 1) {
        std::fill(Out, Out + To, In[0]);
    } else if (To == 1) {
        float sum = 0;
        for (int c = 0; c < From; ++c)
            sum += In[c];
        Out[0] = sum / static_cast<float>(From);
    } else {
        std::copy(In, In + std::min(From, To), Out);
        std::fill(Out + std::min(From, To), Out + To, 0.0f);
    }
}

// The decoded sound as it is built: frames come in at the working channel count and are
// appended at the output's, never past the capacity reserved at the start, so the buffer
// is allocated once.
class TSoundSink {
public:
    TSoundSink(int Working, int Channels, std::int64_t Capacity)
        : FWorking(Working), FChannels(Channels), FCapacity(Capacity)
    {
        FSamples.reserve(static_cast<std::size_t>(Capacity * Channels));
    }

    void Append(const float* In, std::int64_t Frames)
    {
        Frames = std::min(Frames, FCapacity - this->Frames());
        const std::size_t at = FSamples.size();
        FSamples.resize(at + static_cast<std::size_t>(Frames * FChannels));
        for (std::int64_t f = 0; f < Frames; ++f)
            MapFrame(In + f * FWorking, FWorking, &FSamples[at + static_cast<std::size_t>(f * FChannels)], FChannels);
    }
    std::int64_t Frames() const { return static_cast<std::int64_t>(FSamples.size()) / FChannels; }
    bool Full() const { return Frames() >= FCapacity; }

    // A file that held far fewer frames than it said gives its unused room back; the
    // copy is then smaller than what was reserved.
    std::vector<float> Take()
    {
        if (FSamples.size() < FSamples.capacity() / 2)
            FSamples.shrink_to_fit();
        return std::move(FSamples);
    }

private:
    int FWorking;
    int FChannels;
    std::int64_t FCapacity;
    std::vector<float> FSamples;
};

// Brings chunks at the file's rate to the output's, or passes them on when the rates
// agree. The converter keeps its filter's state from one chunk to the next.
class TRateConverter {
public:
    TRateConverter(int Channels, double Ratio) : FChannels(Channels), FRatio(Ratio)
    {
        if (Ratio == 1.0)
            return;
        int error = 0;
        FState.reset(src_new(SRC_SINC_MEDIUM_QUALITY, Channels, &error));
        FOut.resize(static_cast<std::size_t>(ChunkFrames * Channels));
    }

    bool Failed() const { return FRatio != 1.0 && !FState; }

    // Last: these are the file's final frames; the filter's tail follows them.
    bool Push(const float* In, long Frames, bool Last, TSoundSink& Sink)
    {
        if (!FState) {
            Sink.Append(In, Frames);
            return true;
        }
        SRC_DATA data{};
        data.data_in = In;
        data.input_frames = Frames;
        data.src_ratio = FRatio;
        data.end_of_input = Last ? 1 : 0;
        while (!Sink.Full()) {
            data.data_out = FOut.data();
            data.output_frames = ChunkFrames;
            if (src_process(FState.get(), &data) != 0)
                return false;
            Sink.Append(FOut.data(), data.output_frames_gen);
            data.data_in += data.input_frames_used * FChannels;
            data.input_frames -= data.input_frames_used;
            const bool stalled = data.input_frames_used == 0 && data.output_frames_gen == 0;
            if (stalled || (data.input_frames == 0 && !Last))
                break;
        }
        return true;
    }

private:
    int FChannels;
    double FRatio;
    TSrcState FState;
    std::vector<float> FOut;
};

struct TConversion {
    int FileChannels;
    int Working; // as few channels as the conversion can do with
    int Channels;
    double Ratio;
    std::int64_t MaxFrames; // of the decoded sound
};

// Reads Frames frames (fewer if the data ends sooner) and converts them as they come.
// More: the file still had data after them.
std::vector<float> ReadConverted(SNDFILE* File, const TConversion& C, std::int64_t Frames, const std::stop_token& Stop,
                                 bool& More)
{
    const auto expected = static_cast<std::int64_t>(std::ceil(static_cast<double>(Frames) * C.Ratio)) + 2;
    TSoundSink sink(C.Working, C.Channels, std::min(C.MaxFrames, expected));
    TRateConverter converter(C.Working, C.Ratio);
    if (converter.Failed())
        return {};
    std::vector<float> chunk(static_cast<std::size_t>(ChunkFrames * C.FileChannels));
    std::vector<float> working(C.Working == C.FileChannels ? 0 : static_cast<std::size_t>(ChunkFrames * C.Working));
    std::int64_t have = 0;
    More = false;
    while (!sink.Full()) {
        if (Stop.stop_requested())
            return {};
        const sf_count_t got = have < Frames ? ReadChunk(File, chunk, C.FileChannels, Frames - have) : 0;
        have += std::max<sf_count_t>(got, 0);
        const bool last = got <= 0 || have >= Frames;
        const float* in = chunk.data();
        if (!working.empty()) {
            for (sf_count_t f = 0; f < got; ++f)
                MapFrame(&chunk[static_cast<std::size_t>(f * C.FileChannels)], C.FileChannels,
                         &working[static_cast<std::size_t>(f * C.Working)], C.Working);
            in = working.data();
        }
        if (!converter.Push(in, static_cast<long>(std::max<sf_count_t>(got, 0)), last, sink))
            return {};
        if (!last)
            continue;
        More = got > 0 && ReadChunk(File, chunk, C.FileChannels, 1) > 0;
        break;
    }
    return sink.Take();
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

std::shared_ptr<const TSampleBuffer> TSoundDecoder::Decode(const std::filesystem::path& File, std::stop_token Stop) const
{
    SF_INFO info{};
    const TSndFile file = OpenForReading(File, info);
    if (!file || info.channels <= 0 || info.samplerate <= 0)
        return nullptr;
    const TConversion conversion{info.channels, std::min(info.channels, FChannels), FChannels,
                                 static_cast<double>(FRate) / info.samplerate, MaxFrames(FRate, FChannels)};
    if (!src_is_valid_ratio(conversion.Ratio))
        return nullptr;
    // No more input than the output can hold once converted.
    const std::int64_t inLimit = std::min(
        FLimits.MaxInputFrames,
        static_cast<std::int64_t>(std::ceil(static_cast<double>(conversion.MaxFrames) / conversion.Ratio)) + 1);
    std::int64_t frames = ClaimedFrames(info, inLimit);
    std::vector<float> samples;
    for (int pass = 0; pass < 2; ++pass) {
        if (frames == 0)
            frames = CountFrames(file.get(), info.channels, inLimit, Stop);
        if (frames == 0)
            return nullptr;
        bool more = false;
        samples = ReadConverted(file.get(), conversion, frames, Stop, more);
        if (!more || frames >= inLimit || !Rewind(file.get()))
            break;
        frames = 0; // it holds more than it said: count it, then read it again
    }
    if (samples.empty() || Stop.stop_requested())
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
