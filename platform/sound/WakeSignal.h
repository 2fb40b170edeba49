#pragma once
// Wakes one waiting thread from any other without ever blocking the one that raises it
// (a semaphore post), and lets the waiter sleep until a monotonic deadline. Raised twice
// before a wait, it wakes the waiter twice; the job thread copes with that.

#include "MonoTime.h"

#ifdef _WIN32
using TWakeHandle = void*;
#else
#include <semaphore.h>
using TWakeHandle = sem_t;
#endif

class TWakeSignal {
public:
    TWakeSignal();
    ~TWakeSignal();
    TWakeSignal(const TWakeSignal&) = delete;
    TWakeSignal& operator=(const TWakeSignal&) = delete;

    // Any thread; never waits.
    void Raise();
    // True when raised before Deadline (monotonic), false when the deadline came first.
    bool WaitUntil(TMonoNs Deadline);

private:
    TWakeHandle FHandle;
};
