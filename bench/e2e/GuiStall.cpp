/*
 * Spins on the thread that runs the timer's events, once a period, to hold up whatever else that
 * thread has to do. The timer is single-shot: a stall arms the next one when it ends, so stalls
 * never overlap.
 */
#include "GuiStall.h"

#include <QTimer>

#include <algorithm>

#include <ctime>

namespace {

TMonoNs ThreadCpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<TMonoNs>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

TGuiStall::TGuiStall(int BusyMs, TMonoNs PeriodNs)
    : FBusy(TMonoNs{BusyMs} * 1'000'000), FPeriod(PeriodNs), FNext(MonoNow()), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, &TGuiStall::Stall);
    ScheduleNext();
}

TGuiStall::~TGuiStall() = default;

void TGuiStall::ScheduleNext()
{
    // Counted from the planned moment, not from now, so lateness does not add up; an overdue stall
    // gets a wait of 0.
    FNext += FPeriod;
    const TMonoNs wait = std::max<TMonoNs>(0, FNext - MonoNow());
    FTimer->start(static_cast<int>(wait / 1'000'000));
}

void TGuiStall::Stall()
{
    const TMonoNs cpu = ThreadCpuNow();
    const TMonoNs until = MonoNow() + FBusy;
    while (MonoNow() < until) {
    }
    FCpuTime += ThreadCpuNow() - cpu;
    ++FCount;
    ScheduleNext();
}
