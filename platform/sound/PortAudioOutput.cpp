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
    FRate = static_cast<int>(std::lround(info->defaultSampleRate));
    FChannels = std::min(2, info->maxOutputChannels);
    PaStreamParameters output{};
    output.device = device;
    output.channelCount = FChannels;
    output.sampleFormat = paFloat32;
    output.suggestedLatency = info->defaultLowOutputLatency;
    const PaError error = Pa_OpenStream(&FStream, nullptr, &output, FRate, paFramesPerBufferUnspecified,
                                        paNoFlag, &TPortAudioOutput::Callback, this);
    if (error != paNoError)
        throw Exception("audio device \"" + FName + "\" could not be opened: " + Pa_GetErrorText(error));
    const PaStreamInfo* stream = Pa_GetStreamInfo(FStream);
    FLatency = SecondsToNs(stream ? stream->outputLatency : output.suggestedLatency);
    // PortAudio chooses the block size; its reported latency already spans the device
    // buffer, so one more latency bounds the wait for the next callback.
    FDelay = FLatency + FixedOutputDelay(0, 0, FRate) + std::min<TMonoNs>(FLatency, 50'000'000);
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

// audio thread
int TPortAudioOutput::Callback(const void*, void* Output, unsigned long Frames, const PaStreamCallbackTimeInfo* Time,
                               unsigned long, void* User)
{
    auto* self = static_cast<TPortAudioOutput*>(User);
    const TMonoNs now = MonoNow();
    self->FLastCallback.store(now, std::memory_order_relaxed);
    // Only the difference of PortAudio's two times is used: they share its wall-clock
    // timeline, which may be stepped, while the frames are placed on the monotonic one.
    TMonoNs ahead = self->FLatency;
    if (Time && Time->outputBufferDacTime > 0 && Time->currentTime > 0) {
        const double seconds = Time->outputBufferDacTime - Time->currentTime;
        if (seconds >= 0 && seconds < 1)
            ahead = SecondsToNs(seconds);
    }
    TAudioSource* source = self->FSource.load(std::memory_order_acquire);
    auto* out = static_cast<float*>(Output);
    if (!source) {
        std::fill(out, out + Frames * static_cast<unsigned long>(self->FChannels), 0.0f);
        return paContinue;
    }
    source->Render(out, static_cast<int>(Frames), now + ahead);
    return paContinue;
}
