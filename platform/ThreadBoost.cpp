/*
 * Strengthens the nice value and shortens the time slice of the thread that calls Raise, until
 * Lower or the destructor undoes both; on Windows neither does anything.
 */
#include "ThreadBoost.h"

#ifndef _WIN32
#include "QuietStdio.h"
#include "SystemScheduling.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#endif

TThreadBoost::~TThreadBoost()
{
    Lower();
}

#ifdef _WIN32

void TThreadBoost::Raise(TThreadPriority) {}

void TThreadBoost::Lower() {}

#else

namespace {


std::atomic<bool> Reported{false};

void ReportShortfall(int Wanted, int Got)
{
    if (Reported.exchange(true))
        return;
    SayOnStandardError("cadentix: the window's thread asks for nice " + std::to_string(Wanted)
        + " while the timer plays (needs CAP_SYS_NICE, an RLIMIT_NICE allowance or rtkit); the system grants nice "
        + std::to_string(Got) + ".");
}

} // namespace

void TThreadBoost::Raise(TThreadPriority Value)
{
    if (Value <= tpNormal) {
        Lower();
        return;
    }
    // Only the first Raise records the thread and its nice value, so steps don't add up: from nice
    // 0, tpHigher then tpHighest give -5, then -10, not -15.
    if (!FRaised) {
        FTid = gettid();
        FNiceBefore = NiceOf(FTid);
        FRaised = true;
    }
    const int wanted = std::clamp(FNiceBefore - (Value == tpHigher ? 5 : 10), -20, 19);
    const int got = SetNiceValue(FTid, wanted);
    if (got > wanted)
        ReportShortfall(wanted, got);
    SetShortSlice(FTid, true);
}

void TThreadBoost::Lower()
{
    if (!FRaised)
        return;
    FRaised = false;
    SetShortSlice(FTid, false);
    // Acts on the recorded thread, whichever thread calls; returning to a weaker nice value needs
    // no special right.
    setpriority(PRIO_PROCESS, static_cast<id_t>(FTid), FNiceBefore);
}

#endif
