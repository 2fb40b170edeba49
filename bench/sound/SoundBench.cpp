// Prints what the sound engine costs and how exactly it places sounds:
//  - the cost of a start call on the calling thread (p50, p99, max in microseconds),
//    for a cached sound, as the GUI thread makes it at every click;
//  - the onset error on the null output paced in real time: the frame the sound began
//    on against the frame its timestamp plus the output delay names (p50, p99, max);
//  - the same on a paced output that, like a PortAudio callback, reports only the time
//    it woke up at plus its latency, so that the frame clock must find the timeline
//    through the wake-up jitter (its floor, the smallest wake-up latency, shows as a
//    constant offset).
//  - how a name not yet decoded fares at its first start: the time until the loader has
//    queued it, and whether it still began on its frame.
// Usage: cadentix_sound_bench [clicks]
#include "NullOutput.h"
#include "OutputDelay.h"
#include "SoundEngine.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

template <class T>
T Percentile(std::vector<T> Values, double P)
{
    std::sort(Values.begin(), Values.end());
    return Values[static_cast<std::size_t>(P * static_cast<double>(Values.size() - 1))];
}

void SleepUntil(TMonoNs Time)
{
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(Time)));
}

// Paced like the null output, but reporting its wake-up time plus one block, as the
// PortAudio output reports its callbacks.
class TWakeUpOutput final : public TAudioOutput {
public:
    int Rate() const override { return 48000; }
    int Channels() const override { return 2; }
    TMonoNs OutputDelay() const override { return FixedOutputDelay(FrameNs(Block, 48000), Block, 48000); }
    std::string Name() const override { return "wake-up"; }
    bool Healthy() const override { return true; }
    void Start(TAudioSource& Source) override
    {
        FStart = MonoNow();
        FRunning = true;
        FThread = std::thread([this, &Source] { Run(Source); });
    }
    void Stop() override
    {
        FRunning = false;
        if (FThread.joinable())
            FThread.join();
    }
    ~TWakeUpOutput() override { Stop(); }
    TMonoNs FrameTime(std::int64_t Frame) const { return FStart + FrameNs(Frame + Block, 48000); }

private:
    static constexpr int Block = 256;
    void Run(TAudioSource& Source)
    {
        std::vector<float> block(2 * Block);
        for (std::int64_t frame = 0; FRunning; frame += Block) {
            SleepUntil(FStart + FrameNs(frame, 48000));
            Source.Render(block.data(), Block, MonoNow() + FrameNs(Block, 48000));
        }
    }
    TMonoNs FStart = 0;
    std::atomic<bool> FRunning{false};
    std::thread FThread;
};

struct TBench {
    std::function<TMonoNs(std::int64_t)> FrameTime;
    std::unique_ptr<TSoundEngine> Engine;
};

template <class TOutput>
TBench Start()
{
    TBench bench;
    TSoundEngineConfig config;
    config.OpenOutput = [&bench] {
        auto output = std::make_unique<TOutput>();
        bench.FrameTime = [raw = output.get()](std::int64_t Frame) { return raw->FrameTime(Frame); };
        return output;
    };
    config.SearchDirs = {std::filesystem::path(CADENTIX_SOURCE_DIR) / "resources/sounds"};
    bench.Engine = std::make_unique<TSoundEngine>(std::move(config));
    bench.Engine->WaitIdle();
    return bench;
}

const char* const Names[] = {"Sound1.wav", "Sound2.wav", "Sound3.wav", "Sound4.wav"};

void PrintCost(const char* What, std::vector<double> Micros)
{
    std::printf("%s (%zu calls): p50 %.2f us, p99 %.2f us, max %.2f us\n", What, Micros.size(),
                Percentile(Micros, 0.5), Percentile(Micros, 0.99), Percentile(Micros, 1.0));
}

// Calls Call(i) every half millisecond, well under the command ring's capacity per
// callback, and returns how long each took on the calling thread.
template <class TCall>
std::vector<double> TimeCalls(int Calls, TCall Call)
{
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(Calls));
    TMonoNs next = MonoNow();
    for (int i = 0; i < Calls; ++i) {
        next += 500'000;
        SleepUntil(next);
        const TMonoNs before = MonoNow();
        Call(i, before);
        micros.push_back(static_cast<double>(MonoNow() - before) / 1000.0);
    }
    return micros;
}

void Warm(TSoundEngine& Engine)
{
    for (const char* name : Names)
        Engine.Play(name, MonoNow());
    Engine.WaitIdle();
}

void StartCallCost(TSoundEngine& Engine, int Calls)
{
    Warm(Engine);
    PrintCost("start call, cached", TimeCalls(Calls, [&](int i, TMonoNs Now) { Engine.Play(Names[i % 4], Now); }));
    PrintCost("silence call", TimeCalls(Calls / 4, [&](int, TMonoNs) { Engine.Silence(MonoNow()); }));
}

// A name not seen before is handed to the loader; here each is missing, so that it is
// quickly given the fall-back.
void UncachedCallCost(TSoundEngine& Engine, int Calls)
{
    std::vector<std::string> fresh;
    for (int i = 0; i < Calls; ++i)
        fresh.push_back("missing-" + std::to_string(i) + ".wav");
    PrintCost("start call, name not yet decoded",
              TimeCalls(Calls, [&](int i, TMonoNs Now) { Engine.Play(fresh[static_cast<std::size_t>(i)], Now); }));
    Engine.WaitIdle();
}

void PacedOnsetError(TBench& Bench, int Clicks, const char* What)
{
    TSoundEngine& engine = *Bench.Engine;
    Warm(engine);
    SleepUntil(MonoNow() + 200'000'000); // the warm-up sounds have begun
    TOnsetRecord record;
    while (engine.NextOnset(record)) {
    }
    const TMonoNs delay = engine.OutputDelay();
    // About 280 BPM in sixteenths, with a spread of phases against the blocks.
    const TMonoNs interval = 53'571'428 + 37'000;
    TMonoNs next = MonoNow() + 100'000'000;
    std::vector<std::int64_t> errors;
    int late = 0;
    TMonoNs callerLate = 0; // how far behind its tick the calling thread woke, at worst
    for (int i = 0; i < Clicks; ++i) {
        SleepUntil(next);
        callerLate = std::max(callerLate, MonoNow() - next);
        engine.Play(Names[i % 4], next);
        next += interval;
        while (engine.NextOnset(record)) {
            const double framesFromStart =
                static_cast<double>(record.When + delay - Bench.FrameTime(0)) * 48000 / 1e9;
            errors.push_back(record.Frame - std::llround(framesFromStart));
            late += record.Late ? 1 : 0;
        }
    }
    std::vector<std::int64_t> absolute;
    std::vector<std::int64_t> spread;
    const std::int64_t median = Percentile(errors, 0.5);
    for (const std::int64_t error : errors) {
        absolute.push_back(std::abs(error));
        spread.push_back(std::abs(error - median));
    }
    std::printf("onset error, %s (%zu clicks, delay %.1f ms, %d late, caller up to %.1f ms behind):\n"
                "  |error| p50 %lld, p99 %lld, max %lld frames; around its median (%+lld): p99 %lld, max %lld\n",
                What, errors.size(), static_cast<double>(delay) / 1e6, late, static_cast<double>(callerLate) / 1e6,
                static_cast<long long>(Percentile(absolute, 0.5)), static_cast<long long>(Percentile(absolute, 0.99)),
                static_cast<long long>(Percentile(absolute, 1.0)), static_cast<long long>(median),
                static_cast<long long>(Percentile(spread, 0.99)), static_cast<long long>(Percentile(spread, 1.0)));
}

void FirstStarts(int Engines)
{
    std::vector<double> millis;
    int late = 0;
    for (int run = 0; run < Engines; ++run) {
        TBench bench = Start<TNullOutput>();
        SleepUntil(MonoNow() + 100'000'000);
        for (const char* name : Names) {
            const TMonoNs before = MonoNow();
            bench.Engine->Play(name, before);
            bench.Engine->WaitIdle();
            millis.push_back(static_cast<double>(MonoNow() - before) / 1e6);
            SleepUntil(MonoNow() + 60'000'000);
            TOnsetRecord record;
            while (bench.Engine->NextOnset(record))
                late += record.Late ? 1 : 0;
        }
    }
    std::printf("first start of a name, decoded on demand (%zu starts): queued after p50 %.2f ms, max %.2f ms; "
                "%d late\n",
                millis.size(), Percentile(millis, 0.5), Percentile(millis, 1.0), late);
}

} // namespace

int main(int argc, char** argv)
{
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 600;
    TBench bench = Start<TNullOutput>();
    StartCallCost(*bench.Engine, 20000);
    PacedOnsetError(bench, clicks, "null output paced in real time");
    UncachedCallCost(*bench.Engine, 5000);
    bench.Engine.reset();
    TBench wakeUp = Start<TWakeUpOutput>();
    PacedOnsetError(wakeUp, clicks, "output reporting its wake-up times");
    wakeUp.Engine.reset();
    FirstStarts(10);
    return 0;
}
