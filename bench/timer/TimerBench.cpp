// Runs TSuperTimer on the real clock at intervals of 17, 83 and 500 ms and prints, per interval,
// how late each tick was against its deadline (p50, p99, max in microseconds) and the process's
// CPU time per second of running.
//   fired:     when the worker's spin saw the deadline's reading (the clock read that ended it)
//   delivered: when OnTimer began on the GUI thread, after the hand-over
// Usage: timer_bench [ticks per interval [interval in ms...]]
//   defaults: 300 ticks at 17 ms, 300 at 83 ms, 200 at 500 ms

#include "QtHandOver.h"
#include "SuperTimer.h"
#include "SystemMsClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// The real clock, remembering the monotonic time of its latest reading: when the worker hands a
// tick over, that is the reading that ended its spin.
class TWatchedClock final : public TMsClock {
public:
    std::uint32_t Now() override
    {
        const TMonoNs now = MonoNow();
        LastRead.store(now, std::memory_order_relaxed);
        return FClock->ReadingAt(now);
    }
    std::uint32_t ReadingAt(TMonoNs Mono) const { return FClock->ReadingAt(Mono); }
    TMonoNs BoundaryOf(std::uint32_t Reading) override { return FClock->BoundaryOf(Reading); }
    void Attach() override {}
    void Detach() override {}
    void Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake) override { FClock->Wait(Until, Wake); }
    std::uint32_t SleepMarginMs() const override { return FClock->SleepMarginMs(); }
    void Relax(const TWakeTest& Wake) override { FClock->Relax(Wake); }
    void Notify() override { FClock->Notify(); }

    std::atomic<TMonoNs> LastRead{0};

private:
    std::shared_ptr<TSystemMsClock> FClock = SystemMsClock();
};

// The Qt hand-over, noting when each tick was handed over.
class TWatchedHandOver final : public THandOver {
public:
    explicit TWatchedHandOver(TWatchedClock& Clock) : FClock(Clock) {}

    bool Synchronize(const std::function<void()>& Operation) override
    {
        Fired = FClock.LastRead.load(std::memory_order_relaxed);
        return FHandOver.Synchronize(Operation);
    }
    void Withdraw() override { FHandOver.Withdraw(); }

    TMonoNs Fired = 0; // written by the worker before the hand-over, read during it

private:
    TWatchedClock& FClock;
    TQtHandOver FHandOver;
};

TMonoNs CpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<TMonoNs>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct TFigures {
    double P50, P99, Max;
};

TFigures Summarise(std::vector<double> Us)
{
    std::sort(Us.begin(), Us.end());
    auto at = [&](double Q) { return Us[std::min(Us.size() - 1, static_cast<std::size_t>(Q * static_cast<double>(Us.size())))]; };
    return {at(0.50), at(0.99), Us.back()};
}

void Run(std::uint16_t Interval, int Ticks)
{
    auto clock = std::make_shared<TWatchedClock>();
    auto handOver = std::make_shared<TWatchedHandOver>(*clock);
    TSuperTimer timer(nullptr, clock, handOver);
    timer.SetThreadPriority(tpHighest);
    timer.SetInterval(Interval);

    std::vector<double> fired, delivered;
    TMonoNs previous = 0;
    QEventLoop loop;
    timer.OnTimer = [&](TObject*) {
        const TMonoNs now = MonoNow();
        // The first tick's deadline counts from the enable, which is not seen here: it is skipped.
        if (previous != 0) {
            const TMonoNs deadline = clock->BoundaryOf(clock->ReadingAt(previous) + Interval);
            fired.push_back(static_cast<double>(handOver->Fired - deadline) / 1000.0);
            delivered.push_back(static_cast<double>(now - deadline) / 1000.0);
        }
        previous = timer.FiringTime();
        if (static_cast<int>(fired.size()) == Ticks) {
            timer.SetEnabled(false);
            loop.quit();
        }
    };
    const TMonoNs wallStart = MonoNow();
    const TMonoNs cpuStart = CpuNow();
    timer.SetEnabled(true);
    loop.exec();
    const double cpuPerSecond = static_cast<double>(CpuNow() - cpuStart) / static_cast<double>(MonoNow() - wallStart);

    const TFigures f = Summarise(fired);
    const TFigures d = Summarise(delivered);
    std::printf("%6u ms %5d   %8.1f %8.1f %8.1f   %8.1f %8.1f %8.1f   %6.3f\n", Interval, Ticks, f.P50, f.P99, f.Max, d.P50,
        d.P99, d.Max, cpuPerSecond);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 0;
    std::printf("lateness against the deadline in us (worker at tpHighest)\n");
    std::printf("interval ticks   fired: p50      p99      max   delivered: p50  p99      max   CPU s/s\n");
    if (argc > 2) {
        for (int i = 2; i < argc; ++i)
            Run(static_cast<std::uint16_t>(std::atoi(argv[i])), ticks > 0 ? ticks : 200);
        return 0;
    }
    Run(17, ticks > 0 ? ticks : 300);
    Run(83, ticks > 0 ? ticks : 300);
    Run(500, ticks > 0 ? ticks : 200);
    return 0;
}
