// A control for timer_bench: the timer's way of waiting with nothing of the timer around it. For
// each tick one absolute clock_nanosleep on CLOCK_MONOTONIC to 1 ms before the deadline, then a
// spin on CLOCK_MONOTONIC itself to the deadline, on the thread's own, with the scheduling the
// timer's worker gets at its highest step (SCHED_FIFO 1 where the system grants it, else the
// shortest time slice). Deadlines lie half a millisecond into the monotonic milliseconds, as the
// millisecond clock's readings do, and follow each other by the interval; a deadline seen later
// than the interval (at most 50 ms) moves the next one, as the timer's tolerance does.
// Where timer_bench and this control show the same tail, it is the machine's, not the timer's.
// Per interval, in microseconds:
//   fired:   when the spin saw the deadline, against it (p50, p99, max)
//   woke:    how late the sleep ended against its target, 1 ms before the deadline (p99, max),
//            and how many sleeps ended past the deadline itself
//   gaps:    the spins' gaps between consecutive clock reads of more than 20 us (count, their
//            sum in ms, the largest), which is what the machine took from the spinning thread
//   unseen:  of the time spent spinning, what the thread's own CPU clock did not count (ms): with
//            steal accounting (CONFIG_PARAVIRT_TIME_ACCOUNTING) the guest takes the host's steal
//            out of it and leaves interrupts in it, so for a SCHED_FIFO thread, which no other
//            thread preempts, it is time the host had the virtual processor; at nice 0 it also
//            holds time other threads ran
//   moved:   deadlines seen later than the tolerance
//   CPU s/s: the thread's CPU seconds per second
// Usage: bare_timer_bench [ticks [interval in ms...]]   defaults: 300 ticks at 17 and 83 ms, 200 at 500 ms

#include "SystemScheduling.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace {

using TNs = long long;

constexpr TNs NsPerMs = 1'000'000;
constexpr TNs MarginNs = NsPerMs;
constexpr TNs PhaseNs = NsPerMs / 2;
constexpr TNs ToleranceMaxNs = 50 * NsPerMs;
constexpr TNs GapNs = 20'000;

TNs Read(clockid_t Clock)
{
    timespec ts{};
    clock_gettime(Clock, &ts);
    return static_cast<TNs>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TNs Mono() { return Read(CLOCK_MONOTONIC); }

void SleepUntil(TNs At)
{
    const timespec at{static_cast<time_t>(At / 1'000'000'000), static_cast<long>(At % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

double At(const std::vector<double>& Sorted, double Q)
{
    return Sorted[std::min(Sorted.size() - 1, static_cast<std::size_t>(Q * static_cast<double>(Sorted.size())))];
}

void Run(int IntervalMs, int Ticks)
{
    const TNs interval = IntervalMs * NsPerMs;
    const TNs tolerance = std::min(interval, ToleranceMaxNs);
    std::vector<double> fired, woke, gapsUs;
    int pastDeadline = 0, moved = 0;
    TNs spinWall = 0, spinCpu = 0;
    const TNs wallStart = Mono();
    const TNs cpuStart = Read(CLOCK_THREAD_CPUTIME_ID);
    TNs deadline = (wallStart / NsPerMs + 1) * NsPerMs + PhaseNs + interval;
    for (int i = 0; i < Ticks; ++i) {
        const TNs wake = deadline - MarginNs;
        if (Mono() < wake) {
            SleepUntil(wake);
            const TNs woken = Mono();
            woke.push_back(static_cast<double>(woken - wake) / 1000.0);
            pastDeadline += woken >= deadline ? 1 : 0;
        }
        const TNs cpuBefore = Read(CLOCK_THREAD_CPUTIME_ID);
        TNs previous = Mono();
        const TNs spinStart = previous;
        TNs now = previous;
        while (now < deadline) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            now = Mono();
            if (now - previous > GapNs)
                gapsUs.push_back(static_cast<double>(now - previous) / 1000.0);
            previous = now;
        }
        spinWall += now - spinStart;
        spinCpu += Read(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
        const TNs late = now - deadline;
        fired.push_back(static_cast<double>(late) / 1000.0);
        if (late >= tolerance) {
            ++moved;
            deadline = (now - PhaseNs) / NsPerMs * NsPerMs + PhaseNs;
        }
        deadline += interval;
    }
    const double cpuPerSecond = static_cast<double>(Read(CLOCK_THREAD_CPUTIME_ID) - cpuStart) / static_cast<double>(Mono() - wallStart);
    std::sort(fired.begin(), fired.end());
    std::sort(woke.begin(), woke.end());
    std::sort(gapsUs.begin(), gapsUs.end());
    double gapSum = 0;
    for (double gap : gapsUs)
        gapSum += gap;
    std::printf("%6d ms %5d   %8.1f %8.1f %8.1f   %8.1f %8.1f %4d   %5zu %8.2f %8.1f   %8.2f   %4d   %6.3f\n", IntervalMs, Ticks,
        At(fired, 0.5), At(fired, 0.99), fired.back(), woke.empty() ? 0.0 : At(woke, 0.99), woke.empty() ? 0.0 : woke.back(),
        pastDeadline, gapsUs.size(), gapSum / 1000.0, gapsUs.empty() ? 0.0 : gapsUs.back(),
        static_cast<double>(spinWall - spinCpu) / 1e6, moved, cpuPerSecond);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? std::atoi(argv[1]) : 0;
    const bool realTime = SetRealTimeSchedule(gettid(), 1);
    if (!realTime)
        SetShortSlice(gettid(), true);
    std::printf("bare loop: sleep to 1 ms before each deadline, spin on CLOCK_MONOTONIC (%s)\n",
        realTime ? "SCHED_FIFO 1" : "not granted real time: nice value as started, shortest slice");
    std::printf("interval ticks   fired: p50      p99      max   woke: p99      max past   gaps:  n   sum ms   max us   "
                "unseen ms  moved  CPU s/s\n");
    if (argc > 2) {
        for (int i = 2; i < argc; ++i)
            Run(std::atoi(argv[i]), ticks > 0 ? ticks : 200);
        return 0;
    }
    Run(17, ticks > 0 ? ticks : 300);
    Run(83, ticks > 0 ? ticks : 300);
    Run(500, ticks > 0 ? ticks : 200);
    return 0;
}
