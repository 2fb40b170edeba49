#pragma once
// Asks rtkit (org.freedesktop.RealtimeKit1 on the system bus), the desktop's broker of scheduling
// rights, for what the system refuses an ordinary user: real time (it gives SCHED_RR) or a
// negative nice value for one of this process's threads. Linux only; any thread.
//
// Each call waits for rtkit's answer, at most a second. A bus or an rtkit that cannot be reached
// is not asked again in this run, so a machine without them costs one failed connection; nor is
// what rtkit refused once. Builds without QtDBus never ask.

#include <sys/types.h>

// Real time needs RLIMIT_RTTIME within rtkit's bound (RTTimeUSecMax, 200 ms as shipped); the
// process's limit is brought down to it first. True when rtkit says it granted the request.
bool AskRealtimeKitForRealTime(pid_t Tid, int Priority);
bool AskRealtimeKitForNice(pid_t Tid, int Nice);
