#pragma once
// Keeps the GUI thread busy for Busy ms in every Period ms, as a storm of repaints or a slow
// handler would. Each stall begins at a random point of its period (fixed seed), so the stalls
// meet the ticks at every phase even when the tick interval divides the period.

#include "MonoTime.h"

#include <QObject>

#include <random>

class QTimer;

class TGuiStall final : public QObject {
public:
    TGuiStall(int BusyMs, int PeriodMs);
    ~TGuiStall() override;

    // CPU time the GUI thread spent in the stalls (ns).
    TMonoNs CpuTime() const { return FCpuTime; }
    int Count() const { return FCount; }

private:
    void ScheduleNext();
    void Stall();

    TMonoNs FBusy;
    TMonoNs FPeriod;
    TMonoNs FSlot;
    TMonoNs FCpuTime = 0;
    int FCount = 0;
    std::mt19937 FRandom{7};
    QTimer* FTimer;
};
