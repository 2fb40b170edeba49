#pragma once
// Monotonic time in nanoseconds (CLOCK_MONOTONIC on Linux, steady_clock elsewhere).
// The timer's firing times and the sound service's start timestamps share this timeline.

#include <chrono>
#include <cstdint>

using TMonoNs = std::int64_t;

inline TMonoNs MonoNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
