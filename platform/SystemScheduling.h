#pragma once
// The Linux scheduler as the thread classes use it: a thread's nice value and policy, how far an
// ordinary user may raise them, and rtkit (RealtimeKit.h) where the system refuses the direct call.
// Linux only. Any thread; the thread named is one of this process's own.

#include <pthread.h>
#include <sys/types.h>

struct TSchedule {
    int Policy = 0; // SCHED_OTHER, SCHED_FIFO, SCHED_RR or SCHED_IDLE, without SCHED_RESET_ON_FORK
    int Nice = 0;
};

// The thread's nice value (0 when it cannot be read).
int NiceOf(pid_t Tid);

// The thread's policy and nice value as the system has them now.
TSchedule ScheduleOf(pid_t Tid);

// Orders schedules from the strongest: real time, then by nice value, then idle.
int Strength(const TSchedule& Schedule);

// Sets the thread to SCHED_OTHER (or SCHED_IDLE) at Nice, or at the strongest nice value short of
// it that the system grants, asking rtkit for what is refused. Returns what the thread has then.
TSchedule SetOrdinarySchedule(pid_t Tid, int Nice);
// The same for the nice value alone, leaving the policy as it is; returns the nice value then.
int SetNiceValue(pid_t Tid, int Nice);
TSchedule SetIdleSchedule(pid_t Tid);

// A short time slice (0.1 ms, the least the system takes) for a SCHED_OTHER thread, or the
// system's own again: on Linux 6.12 and later a thread that wakes with a shorter slice than the
// program running takes the processor from it at once instead of after that program's slice, also
// across process groups (autogroups, cgroups), where nice values only weigh threads of the same
// group. It gives the thread no more processor time than before, so it is safe for any thread, and
// every user may set it. Older systems ignore it.
void SetShortSlice(pid_t Tid, bool Short);

// Sets the thread to SCHED_FIFO at Priority, or asks rtkit for real time (SCHED_RR) where the
// system refuses it; false, with the thread as it was, when neither grants it.
bool SetRealTimeSchedule(pid_t Tid, int Priority);
