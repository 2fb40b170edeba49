// The real millisecond clock on Windows: the system's timeGetTime, and boundaries placed on
// the monotonic timeline that the sound service schedules by.

#include "SystemMsClock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

namespace {

constexpr TMonoNs NsPerMs = 1'000'000;

TEST(SystemMsClockWin32, ReadsTheSystemsMillisecondClock)
{
    TSystemMsClock clock;
    for (int i = 0; i < 100; ++i) {
        const DWORD before = timeGetTime();
        const std::uint32_t reading = clock.Now();
        const DWORD after = timeGetTime();
        // Unsigned differences, so that a wrap between the readings changes nothing.
        ASSERT_LE(reading - before, after - before) << before << " " << reading << " " << after;
    }
}

TEST(SystemMsClockWin32, BoundaryOfAReadingFallsWithinThatMillisecond)
{
    TSystemMsClock clock;
    for (int i = 0; i < 100; ++i) {
        const TMonoNs earliest = MonoNow();
        const std::uint32_t reading = clock.Now();
        const TMonoNs boundary = clock.BoundaryOf(reading);
        const TMonoNs latest = MonoNow();
        // The millisecond began at most 1 ms before the reading was taken (1 ms more for the
        // two clocks' different update instants), and not after the call returned.
        ASSERT_GE(boundary, earliest - 2 * NsPerMs);
        ASSERT_LE(boundary, latest);
    }
}

TEST(SystemMsClockWin32, BoundaryOfAnOlderReadingLiesThatManyMillisecondsBack)
{
    TSystemMsClock clock;
    const std::uint32_t reading = clock.Now();
    const TMonoNs latest = MonoNow();
    const std::uint32_t older = reading - 250;
    EXPECT_LE(clock.BoundaryOf(older), latest - 249 * NsPerMs);
    EXPECT_GE(clock.BoundaryOf(older), clock.BoundaryOf(reading) - 252 * NsPerMs);
}

} // namespace
