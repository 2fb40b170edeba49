// Callback runs on PortAudio's audio thread: it only reads the clock and forwards.
#include "PortAudioOutput.h"

#include "Exception.h"
#include "OutputDelay.h"

#include <portaudio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

constexpr TMonoNs StalledAfter = 1'000'000'000;

std::string Lower(std::string_view Text)
{
    std::string out(Text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The named output device: an exact name first, else the first name containing it.
PaDeviceIndex FindDevice(std::string_view Device)
{
    if (Device.empty()) {
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        if (device == paNoDevice)
            throw Exception("no default audio output device");
        return device;
    }
    PaDeviceIndex partial = paNoDevice;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxOutputChannels <= 0)
            continue;
        if (info->name == Device)
            return i;
        if (partial == paNoDevice && Lower(info->name).find(Lower(Device)) != std::string::npos)
            partial = i;
    }
    if (partial == paNoDevice)
        throw Exception("no audio output device is called \"" + std::string(Device) + "\"");
    return partial;
}

// Sound servers and most cards run at 48 kHz, and PortAudio's "default" rate for a
// server's ALSA plugin is only a guess (44.1 kHz), so 48 kHz is taken when the device
// accepts it, sparing a conversion in the server; otherwise the device's own rate.
int ChooseRate(const PaStreamParameters& Output, const PaDeviceInfo& Info)
{
    constexpr double Preferred = 48000;
    if (Pa_IsFormatSupported(nullptr, &Output, Preferred) == paFormatIsSupported)
        return static_cast<int>(Preferred);
    return static_cast<int>(std::lround(Info.defaultSampleRate));
}

// Every block wakes PortAudio's thread and, behind a sound server's ALSA plugin, the
// plugin's own thread as well: stopped, the program cost 3.5 to 5.3 % of a core with
// 6 ms blocks, 1.25 % with 30 ms, 1.1 % with 40 ms and 0.8 % with 50 ms ones. A
// metronome's clicks are judged by their spacing, which the block size does not touch;
// it adds only to the fixed delay.
constexpr int BlockMs = 50;

// Two blocks, or the device's low latency when that is more: the buffer must hold the
// block being played and the one just written.
double ChooseLatency(const PaDeviceInfo& Info, int Block, int Rate)
{
    return std::max(Info.defaultLowOutputLatency, 2.0 * Block / Rate);
}

TMonoNs SecondsToNs(double Seconds)
{
    return static_cast<TMonoNs>(std::llround(Seconds * 1e9));
}

} // namespace

TPortAudioOutput::TPortAudioOutput(std::string_view Device)
{
    const PaDeviceIndex device = FindDevice(Device);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    FName = info->name;
    FChannels = std::min(2, info->maxOutputChannels);
    PaStreamParameters output{};
    output.device = device;
    output.channelCount = FChannels;
    output.sampleFormat = paFloat32;
    output.suggestedLatency = info->defaultLowOutputLatency;
    FRate = ChooseRate(output, *info);
    const int block = WholeMsBlock(FRate, BlockMs);
    output.suggestedLatency = ChooseLatency(*info, block, FRate);
    const PaError error = Pa_OpenStream(&FStream, nullptr, &output, FRate, static_cast<unsigned long>(block),
                                        paNoFlag, &TPortAudioOutput::Callback, this);
    if (error != paNoError)
        throw Exception("audio device \"" + FName + "\" could not be opened: " + Pa_GetErrorText(error));
    const PaStreamInfo* stream = Pa_GetStreamInfo(FStream);
    FLatency = SecondsToNs(stream ? stream->outputLatency : output.suggestedLatency);
    // A request waits at most one block for the next callback, whose first frame the
    // frame clock places one reported latency after it.
    FDelay = FixedOutputDelay(FLatency, block, FRate);
}

TPortAudioOutput::~TPortAudioOutput()
{
    Stop();
    if (FStream)
        Pa_CloseStream(FStream);
}

void TPortAudioOutput::Start(TAudioSource& Source)
{
    FSource = &Source;
    FStarted = MonoNow();
    FLastCallback = 0;
    const PaError error = Pa_StartStream(FStream);
    if (error != paNoError)
        throw Exception("audio device \"" + FName + "\" could not start: " + Pa_GetErrorText(error));
}

void TPortAudioOutput::Stop()
{
    if (FStream && Pa_IsStreamStopped(FStream) == 0)
        Pa_AbortStream(FStream);
    FSource = nullptr;
}

bool TPortAudioOutput::Healthy() const
{
    if (Pa_IsStreamActive(FStream) != 1)
        return false;
    const TMonoNs last = std::max(FLastCallback.load(), FStarted);
    // A sound server may hold a new stream for a second or two before its first callback.
    const TMonoNs allowance = FLastCallback.load() == 0 ? 5 * StalledAfter : StalledAfter;
    return MonoNow() - last < allowance;
}

std::string TPortAudioOutput::Failure() const
{
    return FLastCallback.load() == 0 ? "did not start" : "stopped working";
}

// audio thread
int TPortAudioOutput::Callback(const void*, void* Output, unsigned long Frames, const PaStreamCallbackTimeInfo*,
                               unsigned long, void* User)
{
    auto* self = static_cast<TPortAudioOutput*>(User);
    const TMonoNs now = MonoNow();
    self->FLastCallback.store(now, std::memory_order_relaxed);
    // The block is heard at the latest one stream latency after its callback, and
    // exactly then when the callback has just filled the device buffer: so the times
    // are never early and their lower envelope is the true timeline. PortAudio's own
    // time stamps are not used: they are wall-clock times, which may be stepped, and a
    // sound server's ALSA plugin reports a delay that jumps by milliseconds.
    const TMonoNs heard = now + self->FLatency;
    TAudioSource* source = self->FSource.load(std::memory_order_acquire);
    auto* out = static_cast<float*>(Output);
    if (!source) {
        std::fill(out, out + Frames * static_cast<unsigned long>(self->FChannels), 0.0f);
        return paContinue;
    }
    source->Render(out, static_cast<int>(Frames), heard);
    return paContinue;
}
