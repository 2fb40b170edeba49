#pragma once
// Keeps the GUI thread busy for Busy ms in every period, as a storm of repaints or a slow handler
// would. The period is a little over 100 ms (100 + 3/7 ms), so that the stalls drift across the
// ticks and meet them at every phase, even when the tick interval is a whole number of 100 ms.

#include "MonoTime.h"

#include <QObject>

class QTimer;

class TGuiStall final : public QObject {
public:
    TGuiStall(int BusyMs, TMonoNs PeriodNs);
    ~TGuiStall() override;

    // CPU time the GUI thread spent in the stalls (ns).
    TMonoNs CpuTime() const { return FCpuTime; }
    int Count() const { return FCount; }

private:
    void ScheduleNext();
    void Stall();

    TMonoNs FBusy;
    TMonoNs FPeriod;
    TMonoNs FNext;
    TMonoNs FCpuTime = 0;
    int FCount = 0;
    QTimer* FTimer;
};
