#pragma once
// Raises the thread that runs a timer's ticks (the GUI thread, to which the worker hands each tick
// and waits) while a timer of raised priority plays. When other programs keep every processor
// busy, an ordinary GUI thread can be kept from the processor for longer than a tick: the worker
// waits for it, and a tick held past the next one's deadline moves that one.
//
// Only a stronger nice value, never real time: a GUI thread can run long (a repaint storm, a slow
// dialog) and must never be able to starve the machine; a nice value only weighs it more among
// the busy programs. On Linux: nice 5 stronger than the thread had for tpHigher, 10 for tpHighest
// and tpTimeCritical, as far as the system (CAP_SYS_NICE, RLIMIT_NICE) or else rtkit grants it;
// a raise that cannot be had in full is said once per run on standard error. Elsewhere nothing
// changes: on Windows the system boosts the foreground window's thread itself.
//
// Raise and Lower run on the thread to be raised.

#include "ThreadPriority.h"

class TThreadBoost {
public:
    TThreadBoost() = default;
    ~TThreadBoost();
    TThreadBoost(const TThreadBoost&) = delete;
    TThreadBoost& operator=(const TThreadBoost&) = delete;

    // Raises the calling thread as far as Value asks; Value tpNormal or below is Lower().
    void Raise(TThreadPriority Value);
    // Gives the thread back the nice value it had before the first Raise (always allowed: it
    // only lowers the thread's priority).
    void Lower();

private:
    int FTid = 0;
    int FNiceBefore = 0;
    bool FRaised = false;
};
