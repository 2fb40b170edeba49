#include "SystemScheduling.h"

#include "RealtimeKit.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <cstdint>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The system's sched_attr as far as its first version (glibc has no wrapper for the calls).
struct TSchedAttr {
    std::uint32_t Size;
    std::uint32_t Policy;
    std::uint64_t Flags;
    std::int32_t Nice;
    std::uint32_t Priority;
    std::uint64_t Runtime; // for SCHED_OTHER the slice in ns, 0 for the system's own
    std::uint64_t Deadline;
    std::uint64_t Period;
};

constexpr std::uint64_t ShortSliceNs = 100'000;

int PolicyOf(pid_t Tid)
{
    const int policy = sched_getscheduler(Tid);
    return policy < 0 ? SCHED_OTHER : policy & ~SCHED_RESET_ON_FORK;
}

// A thread rtkit has raised carries SCHED_RESET_ON_FORK, which only a privileged caller may clear:
// every later change keeps it, or the system refuses it.
bool SetPolicy(pid_t Tid, int Policy, int Priority)
{
    const int current = sched_getscheduler(Tid);
    const int keep = current >= 0 ? current & SCHED_RESET_ON_FORK : 0;
    sched_param param{};
    param.sched_priority = Priority;
    return sched_setscheduler(Tid, Policy | keep, &param) == 0;
}

// The lowest nice value the thread may take: a thread may always lower its priority, but below
// its present nice value only as far as RLIMIT_NICE allows (20 - limit) without CAP_SYS_NICE.
int LowestNiceAllowed(pid_t Tid)
{
    const int current = NiceOf(Tid);
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0)
        return current;
    const int byLimit = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    return std::min(current, byLimit);
}

void SetNice(pid_t Tid, int Nice)
{
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), Nice) == 0)
        return;
    if (errno != EPERM && errno != EACCES)
        return;
    const int allowed = std::max(Nice, LowestNiceAllowed(Tid));
    if (allowed > Nice && AskRealtimeKitForNice(Tid, Nice) && NiceOf(Tid) <= Nice)
        return;
    if (NiceOf(Tid) > allowed)
        setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), allowed);
}

} // namespace

int NiceOf(pid_t Tid)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid));
    return errno == 0 ? nice : 0;
}

TSchedule ScheduleOf(pid_t Tid)
{
    return {PolicyOf(Tid), NiceOf(Tid)};
}

int Strength(const TSchedule& Schedule)
{
    if (Schedule.Policy == SCHED_FIFO || Schedule.Policy == SCHED_RR)
        return 100;
    if (Schedule.Policy == SCHED_IDLE)
        return -100;
    return -Schedule.Nice;
}

TSchedule SetOrdinarySchedule(pid_t Tid, int Nice)
{
    SetPolicy(Tid, SCHED_OTHER, 0);
    SetNice(Tid, std::clamp(Nice, -20, 19));
    return ScheduleOf(Tid);
}

int SetNiceValue(pid_t Tid, int Nice)
{
    SetNice(Tid, std::clamp(Nice, -20, 19));
    return NiceOf(Tid);
}

void SetShortSlice(pid_t Tid, bool Short)
{
    TSchedAttr attr{};
    if (syscall(SYS_sched_getattr, Tid, &attr, sizeof attr, 0) != 0 || (attr.Policy & ~SCHED_RESET_ON_FORK) != SCHED_OTHER)
        return;
    const std::uint64_t wanted = Short ? ShortSliceNs : 0;
    if (attr.Runtime == wanted || (!Short && attr.Runtime != ShortSliceNs))
        return;
    attr.Size = sizeof attr;
    attr.Runtime = wanted;
    syscall(SYS_sched_setattr, Tid, &attr, 0);
}

TSchedule SetIdleSchedule(pid_t Tid)
{
    SetPolicy(Tid, SCHED_IDLE, 0);
    return ScheduleOf(Tid);
}

bool SetRealTimeSchedule(pid_t Tid, int Priority)
{
    if (SetPolicy(Tid, SCHED_FIFO, Priority))
        return true;
    return AskRealtimeKitForRealTime(Tid, Priority) && Strength(ScheduleOf(Tid)) == Strength({SCHED_FIFO, 0});
}
