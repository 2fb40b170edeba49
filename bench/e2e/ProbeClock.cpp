#include "ProbeClock.h"

TProbeClock::TProbeClock() : FClock(SystemMsClock()) {}

// The reading is made from the very time it notes, the way the system clock makes it.
std::uint32_t TProbeClock::Now()
{
    const TMonoNs now = MonoNow();
    FLastRead.store(now, std::memory_order_relaxed);
    return FClock->ReadingAt(now);
}
