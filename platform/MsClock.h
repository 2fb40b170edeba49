#pragma once
// The 32-bit millisecond clock a timer reads (the role of timeGetTime), together with every wait
// of a worker thread measured on it. The waits go through the clock so that a test clock always
// knows whether a worker is at rest, and can move time on deterministically.

#include "MonoTime.h"

#include <cstdint>
#include <functional>
#include <optional>

// Tells a waiting worker to stop waiting. It is evaluated by other threads too, so it may only
// read atomics.
using TWakeTest = std::function<bool()>;

class TMsClock {
public:
    virtual ~TMsClock() = default;

    // Milliseconds of the monotonic clock, wrapping at 2^32. Any thread.
    virtual std::uint32_t Now() = 0;

    // The monotonic time (ns) at which the millisecond named by Reading began, taking its latest
    // occurrence at or before Now(). Any thread.
    virtual TMonoNs BoundaryOf(std::uint32_t Reading) = 0;

    // A worker attaches before its thread starts and detaches as its thread ends.
    virtual void Attach() = 0;
    virtual void Detach() = 0;

    // Worker side: blocks until the clock reads Until or later (for ever without Until), or until
    // Wake() is true. Wake is checked at the start and again whenever Notify() is called. The
    // reading is compared with wrap-around, so Until may lie at most 2^31 - 1 ms ahead.
    virtual void Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake) = 0;

    // How late, in whole milliseconds, a Wait may end past the start of its reading's millisecond
    // on a busy machine: a worker that must be awake at a reading sleeps to this much before it.
    virtual std::uint32_t SleepMarginMs() const = 0;

    // Worker side: one step of a spin on Now(). A real clock only eases the processor; a test
    // clock blocks until its time moves or Wake() is true.
    virtual void Relax(const TWakeTest& Wake) = 0;

    // Any thread: something a waiting worker's Wake reads has changed.
    virtual void Notify() = 0;
};
