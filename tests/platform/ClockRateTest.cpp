// The device's timeline: the monotonic clock until a rate is published, then turning to each
// rate without a jump, and mapped back exactly over its recent past.
#include "ClockRate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

constexpr TMonoNs Ms = 1'000'000;
constexpr TMonoNs Second = 1'000 * Ms;
constexpr TMonoNs Start = 3'600 * Second; // an hour after boot

class ClockRateTest : public ::testing::Test {
protected:
    std::atomic<TMonoNs> FNow{Start};
    TClockRate FRate{[this] { return FNow.load(); }};
};

TEST_F(ClockRateTest, IsTheMonotonicClockUntilARateIsPublished)
{
    EXPECT_EQ(FRate.Rate(), 1.0);
    for (const TMonoNs t : {TMonoNs{0}, TMonoNs{1}, Start, Start + 123'456'789, TMonoNs{1} << 62}) {
        EXPECT_EQ(FRate.DeviceNs(t), t);
        EXPECT_EQ(FRate.MonoAt(t), t);
    }
}

// Each rate is kept within the frame clock's bounds; around its turn the timeline never goes
// back and never leaps (a microsecond is 1 us at that rate, to the nanosecond), and a second
// later it has run exactly that rate's second.
TEST_F(ClockRateTest, TurnsToEachPublishedRateWithoutAJump)
{
    struct TCase {
        double Published;
        double Kept;
    };
    for (const TCase c : {TCase{1.00015, 1.00015}, TCase{0.9997, 0.9997}, TCase{1.0, 1.0}, TCase{1.01, 1 / (1 - 1e-3)},
                          TCase{0.5, 1 / (1 + 1e-3)}, TCase{1.000117, 1.000117}}) {
        SCOPED_TRACE(c.Published);
        const TMonoNs published = FNow;
        FRate.Publish(c.Published);
        EXPECT_EQ(FRate.Rate(), c.Kept);
        for (TMonoNs t = published - 5 * Ms; t < published + 30 * Ms; t += 1'000) {
            const std::int64_t step = FRate.DeviceNs(t + 1'000) - FRate.DeviceNs(t);
            ASSERT_GE(step, 998) << t - published;
            ASSERT_LE(step, 1'002) << t - published;
        }
        const TMonoNs settled = published + 50 * Ms;
        EXPECT_NEAR(static_cast<double>(FRate.DeviceNs(settled + Second) - FRate.DeviceNs(settled)), c.Kept * 1e9, 1);
        FNow += 2 * Second;
    }
}

// One turn ahead at most: a rate published before the last one has taken over is refused (the
// output publishes again at its next block), and taken once it has.
TEST_F(ClockRateTest, RefusesARateWhileTheTurnBeforeIsAhead)
{
    ASSERT_TRUE(FRate.Publish(1.0001));
    EXPECT_FALSE(FRate.Publish(1.0002));
    EXPECT_EQ(FRate.Rate(), 1.0001);
    EXPECT_TRUE(FRate.Publish(1.0001)); // already in force: nothing to turn
    FNow += 10 * Ms;
    EXPECT_TRUE(FRate.Publish(1.0002));
    EXPECT_EQ(FRate.Rate(), 1.0002);
}

// Every device time of the last turns, at their very edges too, comes back as the first
// nanosecond at which the timeline reaches it.
TEST_F(ClockRateTest, MonoAtIsTheFirstMomentThatReachesEachDeviceTime)
{
    std::vector<TMonoNs> marks{FNow};
    for (const double rate : {1.00015, 0.9992, 1.000117, 1.0, 0.99999}) {
        FRate.Publish(rate);
        FNow += 300 * Ms;
        marks.push_back(FNow);
    }
    std::vector<std::int64_t> devices;
    for (std::int64_t d = FRate.DeviceNs(marks.front()); d < FRate.DeviceNs(marks.back()); d += 999'983)
        devices.push_back(d);
    for (const TMonoNs mark : marks) {
        // Each turn lies between two marks; the nanoseconds around every one are probed.
        for (TMonoNs t = mark; t < mark + 20 * Ms; t += 997)
            devices.push_back(FRate.DeviceNs(t));
    }
    for (const std::int64_t d : devices) {
        const TMonoNs t = FRate.MonoAt(d);
        ASSERT_GE(FRate.DeviceNs(t), d) << d;
        ASSERT_LT(FRate.DeviceNs(t - 1), d) << d;
    }
}

} // namespace
