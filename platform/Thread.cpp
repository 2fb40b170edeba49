#include "Thread.h"

#include "QuietStdio.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include "SystemScheduling.h"

#include <sched.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// On Windows the steps are the system's own relative thread priorities, which are always granted.
struct TSystemThread {
    HANDLE Handle = nullptr;
};

struct TSchedule {};

constexpr int SystemPriority[] = {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
    THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};

int CurrentBaseNice()
{
    return 0;
}

TSystemThread CurrentSystemThread(int)
{
    return {OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId())};
}

void ReleaseSystemThread(const TSystemThread& Thread)
{
    if (Thread.Handle)
        CloseHandle(Thread.Handle);
}

TSchedule ApplyPriority(const TSystemThread& Thread, TThreadPriority Value)
{
    SetThreadPriority(Thread.Handle, SystemPriority[Value]);
    return {};
}

bool FallsShort(const TSystemThread&, const TSchedule&, TThreadPriority)
{
    return false;
}

int Strength(const TSchedule&)
{
    return 0;
}

bool IsCurrent(const TSystemThread&)
{
    return true;
}

void ReportShortfall(bool&, const TSystemThread&, const TSchedule&, TThreadPriority) {}

#else

// On Linux the steps map onto the scheduler, relative to the nice value N the thread was
// created with:
//   tpIdle          SCHED_IDLE (runs only when nothing else wants the processor)
//   tpLowest        SCHED_OTHER, nice N+10
//   tpLower         SCHED_OTHER, nice N+5
//   tpNormal        SCHED_OTHER, nice N
//   tpHigher        SCHED_OTHER, nice N-5
//   tpHighest       SCHED_FIFO priority 1 where the process may use real-time scheduling
//                   (RLIMIT_RTPRIO or CAP_SYS_NICE), else SCHED_RR 1 where rtkit grants it,
//                   otherwise SCHED_OTHER, nice N-10
//   tpTimeCritical  SCHED_FIFO priority 2 where allowed (rtkit: SCHED_RR 2), otherwise
//                   SCHED_OTHER, nice N-20
// The top steps are real-time because only real-time scheduling keeps ordinary work from
// delaying the thread, as the system's highest relative priorities do on Windows: with every core
// busy with ordinary programs, a nice -10 thread woke from its sleep 7-8 ms late at p99, a
// SCHED_FIFO one 0.1 ms (bench/timer/sleep_bench). The timer's worker spins only 1 ms of each
// interval, so it never meets the system's real-time throttling.
// Without the right to raise priorities (CAP_SYS_NICE, RLIMIT_RTPRIO for real time, RLIMIT_NICE
// for nice values) rtkit is asked, and failing that a step is raised to the strongest one allowed,
// so an ordinary user gets what the system grants instead of an error: usually nice N for every
// step above tpNormal. Such a
// user cannot raise a thread's priority again once it was lowered, nor take it out of
// SCHED_IDLE; the thread's body is then moved to a fresh system thread made from the calling one
// (see TThread::SetPriority).
struct TSystemThread {
    pid_t Tid = 0;
    int BaseNice = 0;
};

constexpr int NiceStep[] = {0, 10, 5, 0, -5, -10, -20};
constexpr const char* StepName[] = {"tpIdle", "tpLowest", "tpLower", "tpNormal", "tpHigher", "tpHighest", "tpTimeCritical"};

int CurrentBaseNice()
{
    return NiceOf(gettid());
}

TSystemThread CurrentSystemThread(int BaseNice)
{
    return {gettid(), BaseNice};
}

void ReleaseSystemThread(const TSystemThread&) {}

TSchedule WantedSchedule(const TSystemThread& Thread, TThreadPriority Value)
{
    if (Value == tpIdle)
        return {SCHED_IDLE, 0};
    if (Value >= tpHighest)
        return {SCHED_FIFO, 0};
    return {SCHED_OTHER, std::clamp(Thread.BaseNice + NiceStep[Value], -20, 19)};
}

// Whether a thread with this schedule runs weaker than the step asks. Idle is always granted.
bool FallsShort(const TSystemThread& Thread, const TSchedule& Schedule, TThreadPriority Value)
{
    return Value != tpIdle && Strength(Schedule) < Strength(WantedSchedule(Thread, Value));
}

TSchedule ApplyPriority(const TSystemThread& Thread, TThreadPriority Value)
{
    if (Value == tpIdle)
        return SetIdleSchedule(Thread.Tid);
    if (Value >= tpHighest && SetRealTimeSchedule(Thread.Tid, Value == tpTimeCritical ? 2 : 1))
        return ScheduleOf(Thread.Tid);
    // A raised step left to an ordinary schedule still takes the processor first when it wakes.
    const TSchedule got = SetOrdinarySchedule(Thread.Tid, Thread.BaseNice + NiceStep[Value]);
    SetShortSlice(Thread.Tid, Value > tpNormal);
    return got;
}

bool IsCurrent(const TSystemThread& Thread)
{
    return Thread.Tid == gettid();
}

// Said once per thread object (the program has one worker), the first time a step cannot be given
// once the body has started: the steps set before (a form's default, before its settings load) are
// not what the user asked for.
void ReportShortfall(bool& Reported, const TSystemThread& Thread, const TSchedule& Got, TThreadPriority Value)
{
    if (Reported)
        return;
    Reported = true;
    const TSchedule wanted = WantedSchedule(Thread, Value);
    const std::string asked = wanted.Policy == SCHED_FIFO ? "real-time scheduling (needs RLIMIT_RTPRIO, CAP_SYS_NICE or rtkit)"
                                                          : "nice " + std::to_string(wanted.Nice) + " (needs CAP_SYS_NICE, an RLIMIT_NICE allowance or rtkit)";
    const std::string got = Got.Policy == SCHED_IDLE ? "SCHED_IDLE" : "nice " + std::to_string(Got.Nice);
    SayOnStandardError(std::string("cadentix: the timer thread's priority ") + StepName[Value] + " asks for " + asked
        + "; the system grants " + got + ".");
}

#endif

} // namespace

// What the owner and the system threads share; it outlives whichever of them ends last.
//
// The body runs on one system thread at a time. Each system thread made for it has a number; Turn
// is the newest one the owner chose, Holder the one that may run the body now. A holder whose turn
// has passed leaves the body at its next rest (Interrupted() is true for it) and hands it on.
struct TThread::TControl {
    explicit TControl(std::shared_ptr<TMsClock> AClock) : Clock(std::move(AClock)) {}

    std::shared_ptr<TMsClock> Clock;
    std::atomic<bool> Started{false};
    std::atomic<bool> Suspended{true};
    std::atomic<bool> Terminated{false};
    std::atomic<unsigned> Turn{0};
    std::atomic<unsigned> Holder{0};

    // Guards the fields below.
    std::mutex Lock;
    std::shared_ptr<TThread> Body; // set by the first Resume, kept until the body has ended
    TSystemThread System;          // the newest system thread, whose priority the owner sets
    int BaseNice = 0;              // the steps count from the nice value the first thread had
    unsigned Made = 0;             // system threads numbered so far
    bool Reported = false;         // a step that cannot be given has been reported
    bool Ended = false;            // set before the newest system thread exits, so its id is never used after
};

// A system thread for the body, made by the calling thread (whose scheduling it inherits) and
// waiting to be taken into the body's line of threads or let go.
class TThread::TNewThread {
public:
    TNewThread(std::shared_ptr<TControl> Control, unsigned Number) : FControl(std::move(Control)), FNumber(Number)
    {
        FControl->Clock->Attach();
        std::promise<TSystemThread> known;
        std::future<TSystemThread> system = known.get_future();
        FThread = std::thread([control = FControl, number = FNumber, known = std::move(known), taken = FTaken.get_future()]() mutable {
            const TSystemThread own = CurrentSystemThread(control->BaseNice);
            known.set_value(own);
            if (taken.get())
                Run(control, number);
            else
                control->Clock->Detach();
            ReleaseSystemThread(own);
        });
        System = system.get();
    }

    // Becomes the body's newest thread; runs the body once its turn comes.
    void Take()
    {
        FTaken.set_value(true);
        FThread.detach();
    }

    // Ends at once, without ever running the body.
    void LetGo()
    {
        FTaken.set_value(false);
        FThread.join();
    }

    unsigned Number() const { return FNumber; }
    TSystemThread System;

private:
    std::shared_ptr<TControl> FControl;
    unsigned FNumber;
    std::promise<bool> FTaken;
    std::thread FThread;
};

TThread::TThread(std::shared_ptr<TMsClock> Clock)
    : FControl(std::make_shared<TControl>(std::move(Clock)))
    , FWakeOnInterrupt([control = FControl.get()] { return control->Suspended || control->Terminated || control->Turn != control->Holder; })
    , FWakeOnResume([control = FControl.get()] { return !control->Suspended || control->Terminated || control->Turn != control->Holder; })
{
    FControl->BaseNice = CurrentBaseNice();
    // Only the id is awaited, so that priorities can be set on the parked thread at once.
    TNewThread first = StartSystemThread(FControl);
    first.Take();
    FControl->System = first.System;
}

// A started body holds its own reference, so here it has either ended or never started; one that
// never started is told to end, so that no system thread outlives its object doing nothing.
TThread::~TThread()
{
    Terminate();
}

TThread::TNewThread TThread::StartSystemThread(const std::shared_ptr<TControl>& Control)
{
    return TNewThread(Control, Control->Made++);
}

void TThread::Run(std::shared_ptr<TControl> Control, unsigned Number)
{
    TMsClock& clock = *Control->Clock;
    const auto passed = [&] { return Control->Terminated || Control->Turn != Number; };
    clock.Wait(std::nullopt, [&] { return passed() || (Control->Holder == Number && Control->Started); });
    std::shared_ptr<TThread> body;
    {
        std::lock_guard lock(Control->Lock);
        body = Control->Body;
    }
    if (!passed())
        body->Execute();
    body.reset();
    {
        std::lock_guard lock(Control->Lock);
        if (Control->Holder == Number && Control->Turn != Number && !Control->Terminated) {
            // The body moves on to the newest thread.
            Control->Holder = Control->Turn.load();
        } else if (Control->Terminated || Control->Turn == Number) {
            Control->Ended = true;
            body = std::move(Control->Body);
        }
    }
    clock.Notify();
    body.reset();
    clock.Detach();
}

void TThread::Resume()
{
    if (!FControl->Started) {
        {
            std::lock_guard lock(FControl->Lock);
            FControl->Body = shared_from_this();
        }
        FControl->Started = true;
    }
    FControl->Suspended = false;
    FControl->Clock->Notify();
}

void TThread::Suspend()
{
    FControl->Suspended = true;
    FControl->Clock->Notify();
}

void TThread::Terminate()
{
    FControl->Terminated = true;
    FControl->Clock->Notify();
}

bool TThread::Suspended() const
{
    return FControl->Suspended;
}

bool TThread::Terminated() const
{
    return FControl->Terminated;
}

TMsClock& TThread::Clock()
{
    return *FControl->Clock;
}

bool TThread::Interrupted() const
{
    return FWakeOnInterrupt();
}

void TThread::SetPriority(TThreadPriority Value)
{
    std::lock_guard lock(FControl->Lock);
    if (FControl->Ended)
        return;
    const auto report = [&](const TSystemThread& Thread, const TSchedule& Got) {
        if (FControl->Started)
            ReportShortfall(FControl->Reported, Thread, Got, Value);
    };
    const TSchedule got = ApplyPriority(FControl->System, Value);
    if (!FallsShort(FControl->System, got, Value))
        return;
    // A thread lowered earlier may not be raised again without the right to; a fresh thread made
    // by the calling thread (the GUI thread, at the priority the process started with) may come
    // further. The worker's own call has nothing fresher to offer.
    if (IsCurrent(FControl->System)) {
        report(FControl->System, got);
        return;
    }
    TNewThread fresh = StartSystemThread(FControl);
    const TSchedule freshGot = ApplyPriority(fresh.System, Value);
    if (Strength(freshGot) <= Strength(got)) {
        fresh.LetGo();
        report(FControl->System, got);
        return;
    }
    if (FallsShort(fresh.System, freshGot, Value))
        report(fresh.System, freshGot);
    // Its turn is set before it starts waiting for it, or it would take itself for passed over.
    FControl->System = fresh.System;
    FControl->Turn = fresh.Number();
    fresh.Take();
    FControl->Clock->Notify();
}

bool TThread::Park()
{
    Clock().Wait(std::nullopt, FWakeOnResume);
    return !FControl->Terminated && FControl->Turn == FControl->Holder;
}

void TThread::Relax()
{
    Clock().Relax(FWakeOnInterrupt);
}
