/*
 * Notes the last clock reading before passing the operation on, since later readings would replace
 * it.
 */
#include "ProbeHandOver.h"

#include <unistd.h>

bool TProbeHandOver::Synchronize(const std::function<void()>& Operation)
{
    FFired = FClock.LastRead();
    if (FWorkerTid.load(std::memory_order_relaxed) == 0)
        FWorkerTid.store(gettid(), std::memory_order_relaxed);
    return FHandOver.Synchronize(Operation);
}
