#pragma once
// The Qt hand-over of the program, noting for each tick when its worker fired (the clock reading
// that ended the spin) and which thread the worker is.

#include "HandOver.h"
#include "ProbeClock.h"
#include "QtHandOver.h"

#include <atomic>
#include <sys/types.h>

class TProbeHandOver final : public THandOver {
public:
    explicit TProbeHandOver(const TProbeClock& Clock) : FClock(Clock) {}

    bool Synchronize(const std::function<void()>& Operation) override;
    void Withdraw() override { FHandOver.Withdraw(); }

    // Written by the worker before the hand-over, read by the GUI thread during it.
    TMonoNs Fired() const { return FFired; }
    pid_t WorkerTid() const { return FWorkerTid.load(std::memory_order_relaxed); }

private:
    const TProbeClock& FClock;
    TQtHandOver FHandOver;
    TMonoNs FFired = 0;
    std::atomic<pid_t> FWorkerTid{0};
};
