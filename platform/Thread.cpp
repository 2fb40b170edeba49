#include "Thread.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// On Windows the steps are the system's own relative thread priorities.
struct TSystemThread {
    HANDLE Handle = nullptr;
};

constexpr int SystemPriority[] = {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
    THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};

TSystemThread CurrentSystemThread()
{
    return {OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, GetCurrentThreadId())};
}

void ReleaseSystemThread(const TSystemThread& Thread)
{
    if (Thread.Handle)
        CloseHandle(Thread.Handle);
}

void ApplyPriority(const TSystemThread& Thread, TThreadPriority Value)
{
    SetThreadPriority(Thread.Handle, SystemPriority[Value]);
}

#else

// On Linux the steps map onto the scheduler, relative to the nice value N the thread was
// created with:
//   tpIdle          SCHED_IDLE (runs only when nothing else wants the processor)
//   tpLowest        SCHED_OTHER, nice N+10
//   tpLower         SCHED_OTHER, nice N+5
//   tpNormal        SCHED_OTHER, nice N
//   tpHigher        SCHED_OTHER, nice N-5
//   tpHighest       SCHED_OTHER, nice N-10
//   tpTimeCritical  SCHED_FIFO priority 1 where the process may use real-time scheduling
//                   (RLIMIT_RTPRIO or CAP_SYS_NICE), otherwise SCHED_OTHER, nice N-20
// Without the right to raise priorities (CAP_SYS_NICE, or RLIMIT_NICE for nice values) a step is
// raised to the strongest one allowed, so an ordinary user gets what the system grants instead of
// an error: usually nice N for every step above tpNormal. Such a user can neither lower a thread's
// nice value again once it was raised, nor take it out of SCHED_IDLE.
struct TSystemThread {
    pid_t Tid = 0;
    pthread_t Handle{};
    int BaseNice = 0;
};

constexpr int NiceStep[] = {0, 10, 5, 0, -5, -10, -20};

TSystemThread CurrentSystemThread()
{
    const pid_t tid = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return {tid, pthread_self(), errno == 0 ? nice : 0};
}

void ReleaseSystemThread(const TSystemThread&) {}

// The lowest nice value the thread may take: a thread may always lower its priority, but below
// its present nice value only as far as RLIMIT_NICE allows (20 - limit) without CAP_SYS_NICE.
std::optional<int> LowestNiceAllowed(pid_t Tid)
{
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid));
    if (errno != 0)
        return std::nullopt;
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0)
        return current;
    const int byLimit = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    return std::min(current, byLimit);
}

void SetNice(pid_t Tid, int Nice)
{
    Nice = std::clamp(Nice, -20, 19);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), Nice) == 0)
        return;
    if (errno != EPERM && errno != EACCES)
        return;
    if (const std::optional<int> lowest = LowestNiceAllowed(Tid))
        setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), std::max(Nice, *lowest));
}

bool SetPolicy(pthread_t Handle, int Policy, int Priority)
{
    sched_param param{};
    param.sched_priority = Priority;
    return pthread_setschedparam(Handle, Policy, &param) == 0;
}

void ApplyPriority(const TSystemThread& Thread, TThreadPriority Value)
{
    if (Value == tpIdle) {
        SetPolicy(Thread.Handle, SCHED_IDLE, 0);
        return;
    }
    if (Value == tpTimeCritical && SetPolicy(Thread.Handle, SCHED_FIFO, 1))
        return;
    SetPolicy(Thread.Handle, SCHED_OTHER, 0);
    SetNice(Thread.Tid, Thread.BaseNice + NiceStep[Value]);
}

#endif

} // namespace

// What the owner and the system thread share; it outlives whichever of them ends first.
struct TThread::TControl {
    explicit TControl(std::shared_ptr<TMsClock> AClock) : Clock(std::move(AClock)) {}

    std::shared_ptr<TMsClock> Clock;
    std::atomic<bool> Started{false};
    std::atomic<bool> Suspended{true};
    std::atomic<bool> Terminated{false};

    // Guards the fields below.
    std::mutex Lock;
    std::shared_ptr<TThread> Body; // handed to the system thread by the first Resume
    TSystemThread System;
    bool Ended = false; // set before the system thread exits, so its id is never used after
};

TThread::TThread(std::shared_ptr<TMsClock> Clock)
    : FControl(std::make_shared<TControl>(std::move(Clock)))
    , FWakeOnInterrupt([control = FControl.get()] { return control->Suspended || control->Terminated; })
    , FWakeOnResume([control = FControl.get()] { return !control->Suspended || control->Terminated; })
{
    FControl->Clock->Attach();
    std::promise<void> known;
    std::future<void> tidKnown = known.get_future();
    std::thread([control = FControl, known = std::move(known)]() mutable {
        {
            std::lock_guard lock(control->Lock);
            control->System = CurrentSystemThread();
        }
        known.set_value();
        Run(std::move(control));
    }).detach();
    // Only the id is awaited, so that priorities can be set on the parked thread at once.
    tidKnown.wait();
}

// A started body holds its own reference, so here it has either ended or never started; one that
// never started is told to end, so that no system thread outlives its object doing nothing.
TThread::~TThread()
{
    Terminate();
}

void TThread::Run(std::shared_ptr<TControl> Control)
{
    Control->Clock->Wait(std::nullopt, [&] { return Control->Started || Control->Terminated; });
    std::shared_ptr<TThread> body;
    {
        std::lock_guard lock(Control->Lock);
        body = std::move(Control->Body);
    }
    if (body && !Control->Terminated)
        body->Execute();
    {
        std::lock_guard lock(Control->Lock);
        Control->Ended = true;
        ReleaseSystemThread(Control->System);
    }
    body.reset();
    Control->Clock->Detach();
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
    return FControl->Suspended || FControl->Terminated;
}

void TThread::SetPriority(TThreadPriority Value)
{
    std::lock_guard lock(FControl->Lock);
    if (FControl->Ended)
        return;
    ApplyPriority(FControl->System, Value);
}

bool TThread::Park()
{
    Clock().Wait(std::nullopt, FWakeOnResume);
    return !FControl->Terminated;
}

void TThread::Relax()
{
    Clock().Relax(FWakeOnInterrupt);
}
