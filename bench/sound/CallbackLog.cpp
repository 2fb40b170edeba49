// Plays a click every 500 ms through the real output straight from the renderer, logs
// every callback, and replays the log through the frame clock, to show whether the device
// (or the sound server behind it) keeps time with the monotonic clock and what the frame
// clock makes of it. Prints the frames between the renderer's onsets every 20 clicks, the
// rate of all callbacks against nominal, and every 2 s the frame clock's rate (ppm) and its
// phase against the straight line through all callbacks. CSV: one line per callback with
// its first frame, its frames and the time it reported (ns).
// Usage: cadentix_callback_log SECONDS [CSV] [DEVICE]
//   DEVICE: a PortAudio device name, or "pulseaudio" for the sound server's own output.
#include "FrameClock.h"
#include "PortAudioOutput.h"
#include "SoundRenderer.h"
#ifdef CADENTIX_HAVE_PULSE
#include "PulseOutput.h"
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TCall {
    std::int64_t Frame = 0;
    int Frames = 0;
    TMonoNs Time = 0;
};

// Logs each callback, then lets the renderer fill the block.
class TLogSource final : public TAudioSource {
public:
    TLogSource(std::size_t Capacity, TSoundRenderer& Renderer) : FCalls(Capacity), FRenderer(Renderer) {}
    void Render(float* Out, int Frames, TMonoNs DacTime) noexcept override
    {
        FRenderer.Render(Out, Frames, DacTime);
        if (FCount < FCalls.size())
            FCalls[FCount] = {FFrame, Frames, DacTime};
        FCount = FCount + 1;
        FFrame += Frames;
    }
    bool Sounding() const noexcept override { return FRenderer.Sounding(); }
    void Resume(TMonoNs Delay) noexcept override { FRenderer.Resume(Delay); }
    int WakeHandle() const noexcept override { return FRenderer.WakeHandle(); }
    bool SoundAsked() const noexcept override { return FRenderer.SoundAsked(); }
    // Frames rendered again follow those they replace in the log.
    std::int64_t Revise(std::int64_t Changeable, TMonoNs DacTime) noexcept override
    {
        const std::int64_t again = FRenderer.Revise(Changeable, DacTime);
        FFrame -= again;
        return again;
    }
    std::size_t Count() const { return std::min<std::size_t>(FCount, FCalls.size()); }
    const TCall& Call(std::size_t I) const { return FCalls[I]; }

private:
    std::vector<TCall> FCalls;
    TSoundRenderer& FRenderer;
    std::atomic<std::size_t> FCount{0};
    std::int64_t FFrame = 0;
};

// 2 ms of a 2 kHz tone.
std::vector<float> Click(int Rate, int Channels)
{
    std::vector<float> samples;
    for (int i = 0; i < Rate / 500; ++i) {
        const float value = 0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 2000.0 * i / Rate));
        samples.insert(samples.end(), static_cast<std::size_t>(Channels), value);
    }
    return samples;
}

// Frames between the renderer's onsets against the requests' times, every 20 clicks.
void PrintOnsets(const std::vector<TOnsetRecord>& Onsets, int Rate)
{
    for (std::size_t i = 20; i < Onsets.size(); i += 20) {
        const TOnsetRecord& a = Onsets[i - 20];
        const TOnsetRecord& b = Onsets[i];
        const double expected = static_cast<double>(b.When - a.When) * Rate / 1e9;
        std::printf("onsets %3zu-%3zu: %lld frames for %.0f expected (%+.1f ppm)%s\n", i - 20, i,
                    static_cast<long long>(b.Frame - a.Frame), expected,
                    (static_cast<double>(b.Frame - a.Frame) / expected - 1) * 1e6, b.Late ? " late" : "");
    }
}

// Least-squares line of time against frame over all callbacks.
void FitAll(const TLogSource& Log, double& NsPerFrame, double& Intercept)
{
    const TCall first = Log.Call(0);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(Log.Count());
    for (std::size_t i = 0; i < Log.Count(); ++i) {
        const double x = static_cast<double>(Log.Call(i).Frame - first.Frame);
        const double y = static_cast<double>(Log.Call(i).Time - first.Time);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    NsPerFrame = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    Intercept = (sy - NsPerFrame * sx) / n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SECONDS [CSV] [DEVICE]\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const std::string device = argc > 3 ? argv[3] : "";
    std::unique_ptr<TAudioOutput> opened;
#ifdef CADENTIX_HAVE_PULSE
    if (device == "pulseaudio")
        opened = std::make_unique<TPulseOutput>();
#endif
    if (!opened)
        opened = std::make_unique<TPortAudioOutput>(device);
    TAudioOutput& output = *opened;
    const int rate = output.Rate();
    TSoundRenderer renderer;
    renderer.Reset(rate, output.Channels(), output.OutputDelay());
    TLogSource log(static_cast<std::size_t>(seconds * 4000) + 1000, renderer);
    output.Start(log);
    const auto click = std::make_shared<const TSampleBuffer>(rate, output.Channels(), Click(rate, output.Channels()));
    std::vector<TOnsetRecord> onsets;
    TMonoNs tick = MonoNow() + 1'000'000'000;
    for (std::uint64_t seq = 1; seq <= static_cast<std::uint64_t>(seconds * 2); ++seq) {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(tick)));
        renderer.Start(TProducer::Gui, click, seq, tick);
        tick += 500'000'000;
        TOnsetRecord record;
        while (renderer.NextOnset(record))
            onsets.push_back(record);
    }
    output.Stop();
    PrintOnsets(onsets, rate);
    const auto late = std::count_if(onsets.begin(), onsets.end(), [](const TOnsetRecord& R) { return R.Late; });
    std::printf("%zu onsets, %ld placed late\n", onsets.size(), static_cast<long>(late));
    if (log.Count() < 2)
        return 1;
    std::printf("device %s, %d Hz, delay %.1f ms, %zu callbacks\n", output.Name().c_str(), rate,
                output.OutputDelay() / 1e6, log.Count());
#ifdef CADENTIX_HAVE_PULSE
    if (const auto* pulse = dynamic_cast<const TPulseOutput*>(&output))
        std::printf("buffer granted %.2f ms, requests of %.2f ms, %d underruns\n", pulse->BufferTime() / 1e6,
                    pulse->RequestTime() / 1e6, pulse->Underruns());
#endif
    if (argc > 2) {
        FILE* csv = std::fopen(argv[2], "w");
        for (std::size_t i = 0; csv && i < log.Count(); ++i)
            std::fprintf(csv, "%lld,%d,%lld\n", static_cast<long long>(log.Call(i).Frame), log.Call(i).Frames,
                         static_cast<long long>(log.Call(i).Time));
        if (csv)
            std::fclose(csv);
    }
    double nsPerFrame = 0, intercept = 0;
    FitAll(log, nsPerFrame, intercept);
    const double nominal = 1e9 / rate;
    std::printf("all callbacks: %+.1f ppm against nominal\n", (nsPerFrame / nominal - 1) * 1e6);
    TFrameClock clock;
    clock.Reset(rate);
    const TCall first = log.Call(0);
    TMonoNs nextReport = first.Time + 2'000'000'000;
    std::int64_t lastFrame = 0;
    TMonoNs lastTime = 0;
    for (std::size_t i = 0; i < log.Count(); ++i) {
        const TCall call = log.Call(i);
        clock.Observe(call.Frame, call.Time);
        if (call.Time < nextReport)
            continue;
        nextReport += 2'000'000'000;
        // The clock's rate, from two frames a second apart.
        const double clockNs = static_cast<double>(clock.TimeAt(call.Frame + rate) - clock.TimeAt(call.Frame)) / rate;
        const double line = intercept + nsPerFrame * static_cast<double>(call.Frame - first.Frame);
        const double offset = static_cast<double>(clock.TimeAt(call.Frame) - first.Time) - line;
        const double callbackRate = lastTime == 0 ? 0
            : static_cast<double>(call.Time - lastTime) / static_cast<double>(call.Frame - lastFrame);
        std::printf("t %6.1f s  clock %+8.1f ppm  phase %+8.3f ms  callbacks last 2 s %+8.1f ppm\n",
                    static_cast<double>(call.Time - first.Time) / 1e9, (clockNs / nominal - 1) * 1e6, offset / 1e6,
                    callbackRate == 0 ? 0 : (callbackRate / nominal - 1) * 1e6);
        lastFrame = call.Frame;
        lastTime = call.Time;
    }
    return 0;
}
