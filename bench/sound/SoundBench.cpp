// Prints what the sound engine costs and how exactly it places sounds:
//  - the cost of a start call on the calling thread (p50, p99, max in microseconds),
//    for a cached sound, as the GUI thread makes it at every click;
//  - the onset error on the null output paced in real time: the frame the sound began
//    on against the frame its timestamp plus the output delay names (p50, p99, max).
// Usage: cadentix_sound_bench [clicks]
#include "NullOutput.h"
#include "OutputDelay.h"
#include "SoundEngine.h"

#include <algorithm>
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

struct TBench {
    TNullOutput* Output = nullptr;
    std::unique_ptr<TSoundEngine> Engine;
};

TBench Start()
{
    TBench bench;
    TSoundEngineConfig config;
    config.OpenOutput = [&bench] {
        auto output = std::make_unique<TNullOutput>(48000, 2, 256);
        bench.Output = output.get();
        return output;
    };
    config.SearchDirs = {std::filesystem::path(CADENTIX_SOURCE_DIR) / "resources/sounds"};
    bench.Engine = std::make_unique<TSoundEngine>(std::move(config));
    bench.Engine->WaitIdle();
    return bench;
}

const char* const Names[] = {"Sound1.wav", "Sound2.wav", "Sound3.wav", "Sound4.wav"};

void StartCallCost(TSoundEngine& Engine, int Calls)
{
    for (const char* name : Names)
        Engine.Play(name, MonoNow());
    Engine.WaitIdle();
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(Calls));
    TMonoNs next = MonoNow();
    for (int i = 0; i < Calls; ++i) {
        next += 500'000; // well under the command ring's capacity per callback
        SleepUntil(next);
        const TMonoNs before = MonoNow();
        Engine.Play(Names[i % 4], before);
        micros.push_back(static_cast<double>(MonoNow() - before) / 1000.0);
    }
    std::printf("start call (cached, %d calls): p50 %.2f us, p99 %.2f us, max %.2f us\n", Calls,
                Percentile(micros, 0.5), Percentile(micros, 0.99), Percentile(micros, 1.0));
}

void PacedOnsetError(TBench& Bench, int Clicks)
{
    TSoundEngine& engine = *Bench.Engine;
    TOnsetRecord record;
    while (engine.NextOnset(record)) {
    }
    const TMonoNs delay = engine.OutputDelay();
    // About 280 BPM in sixteenths, with a spread of phases against the blocks.
    const TMonoNs interval = 53'571'428 + 37'000;
    TMonoNs next = MonoNow() + 100'000'000;
    std::vector<std::int64_t> errors;
    int late = 0;
    std::int64_t signedSum = 0;
    for (int i = 0; i < Clicks; ++i) {
        SleepUntil(next);
        engine.Play(Names[i % 4], next);
        next += interval;
        while (engine.NextOnset(record)) {
            const double framesFromStart = static_cast<double>(record.When + delay - Bench.Output->FrameTime(0)) * 48000 / 1e9;
            errors.push_back(std::abs(record.Frame - std::llround(framesFromStart)));
            signedSum += record.Frame - std::llround(framesFromStart);
            late += record.Late ? 1 : 0;
        }
    }
    std::printf("onset error, null output paced in real time (%zu clicks, delay %.1f ms): "
                "|error| p50 %lld, p99 %lld, max %lld frames (mean %+.2f); %d late\n",
                errors.size(), static_cast<double>(delay) / 1e6, static_cast<long long>(Percentile(errors, 0.5)),
                static_cast<long long>(Percentile(errors, 0.99)), static_cast<long long>(Percentile(errors, 1.0)),
                static_cast<double>(signedSum) / static_cast<double>(errors.size()), late);
}

} // namespace

int main(int argc, char** argv)
{
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 600;
    TBench bench = Start();
    StartCallCost(*bench.Engine, 20000);
    PacedOnsetError(bench, clicks);
    return 0;
}
