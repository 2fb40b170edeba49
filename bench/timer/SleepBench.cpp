// How late the timer's sleep ends: the figure the worker's spin margin is sized from.
// For each sample a thread sleeps to a point 1 to 20 ms ahead (at a random phase within the
// millisecond) and notes how far past it it woke, in microseconds:
//   nanosleep: an absolute clock_nanosleep on the monotonic clock
//   clock:     the millisecond clock's own wait to a reading (what the timer's worker sleeps in),
//              measured against the start of that reading's millisecond
//   spin:      a thread that only reads the clock for 2 s (as the worker's spin does), at the same
//              scheduling: the gaps between consecutive readings of more than 20 us, which is what
//              the machine takes from a spinning thread, and how many of them begin within 50 us
//              before a monotonic millisecond boundary (where the system's tick fires) and before
//              a boundary of the millisecond clock's readings (where the deadlines are)
//   after 498 ms (with long): the same two sleeps, each to 498 ms ahead, taken in turns, as the
//              worker's sleep at 500 ms ticks (a processor idle that long may wake late; the clock's
//              wait sleeps in two steps for it)
// Usage: sleep_bench [samples [nice [short|- [long]]]]   defaults: 2000 samples, the nice value it
//   runs at; short: with the shortest time slice, as the timer gives a raised step left to a nice
//   value; long: that many sleeps of 498 ms each way (none by default)

#include "SystemMsClock.h"
#include "SystemScheduling.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <ctime>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr TMonoNs NsPerMs = 1'000'000;

void Print(const char* Name, std::vector<double> Us)
{
    std::sort(Us.begin(), Us.end());
    auto at = [&](double Q) { return Us[std::min(Us.size() - 1, static_cast<std::size_t>(Q * static_cast<double>(Us.size())))]; };
    std::printf("%-10s %6zu   %8.1f %8.1f %8.1f %8.1f\n", Name, Us.size(), at(0.5), at(0.99), at(0.999), Us.back());
}

} // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (argc > 2)
        setpriority(PRIO_PROCESS, 0, std::atoi(argv[2]));
    const bool shortSlice = argc > 3 && std::strcmp(argv[3], "short") == 0;
    const int longSamples = argc > 4 ? std::atoi(argv[4]) : 0;
    if (shortSlice)
        SetShortSlice(gettid(), true);
    std::mt19937 random(1);
    std::uniform_int_distribution<TMonoNs> ahead(NsPerMs, 20 * NsPerMs);
    std::vector<double> nanosleep, clock;
    for (int i = 0; i < samples; ++i) {
        const TMonoNs target = MonoNow() + ahead(random);
        const timespec at{static_cast<time_t>(target / 1'000'000'000), static_cast<long>(target % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        nanosleep.push_back(static_cast<double>(MonoNow() - target) / 1000.0);
    }
    const std::shared_ptr<TMsClock> ms = SystemMsClock();
    const TWakeTest never = [] { return false; };
    for (int i = 0; i < samples; ++i) {
        const std::uint32_t reading = ms->Now() + 1 + static_cast<std::uint32_t>(ahead(random) / NsPerMs);
        ms->Wait(reading, never);
        clock.push_back(static_cast<double>(MonoNow() - ms->BoundaryOf(reading)) / 1000.0);
    }
    std::vector<double> longNanosleep, longClock;
    for (int i = 0; i < longSamples; ++i) {
        const TMonoNs target = MonoNow() + 498 * NsPerMs;
        const timespec at{static_cast<time_t>(target / 1'000'000'000), static_cast<long>(target % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        longNanosleep.push_back(static_cast<double>(MonoNow() - target) / 1000.0);
        const std::uint32_t reading = ms->Now() + 498;
        ms->Wait(reading, never);
        longClock.push_back(static_cast<double>(MonoNow() - ms->BoundaryOf(reading)) / 1000.0);
    }
    std::vector<double> gaps;
    std::size_t atBoundary = 0, atReading = 0;
    const TMonoNs spinEnd = MonoNow() + 2'000'000'000;
    for (TMonoNs previous = MonoNow(); previous < spinEnd;) {
        const TMonoNs now = MonoNow();
        if (now - previous > 20'000) {
            gaps.push_back(static_cast<double>(now - previous) / 1000.0);
            atBoundary += previous % NsPerMs >= NsPerMs - 50'000;
            atReading += (previous - SystemClockPhaseNs) % NsPerMs >= NsPerMs - 50'000;
        }
        previous = now;
    }
    errno = 0;
    std::printf("late wake-ups in us, at nice %d%s\n", getpriority(PRIO_PROCESS, 0), shortSlice ? ", shortest slice" : "");
    std::printf("sleep      samples      p50      p99    p99.9      max\n");
    Print("nanosleep", nanosleep);
    Print("clock", clock);
    if (longSamples > 0) {
        std::printf("after 498 ms:\n");
        Print("nanosleep", longNanosleep);
        Print("clock", longClock);
    }
    double lost = 0;
    for (double gap : gaps)
        lost += gap;
    std::printf("spin: %zu gaps over 20 us in 2 s, %.1f ms in all; within 50 us before a millisecond boundary begin %zu, "
                "before a reading's %zu\n",
        gaps.size(), lost / 1000.0, atBoundary, atReading);
    if (!gaps.empty())
        Print("spin gaps", gaps);
    return 0;
}
