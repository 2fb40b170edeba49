// The real millisecond clock on Linux: the device's milliseconds, read on a monotonic clock the
// test moves (and, where the system's sleep is the point, on the real one).
#include "SystemMsClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr TMonoNs Ms = 1'000'000;
constexpr TMonoNs Start = 3'600'000 * Ms; // an hour after boot

// Whether Reading has reached Target, with wrap-around, as the timer compares them.
bool Reached(std::uint32_t Reading, std::uint32_t Target)
{
    return static_cast<std::int32_t>(Reading - Target) >= 0;
}

class SystemMsClockTest : public ::testing::Test {
protected:
    // The clock reads Reading from BoundaryOf(Reading) on, and the reading before until then.
    void ExpectBoundary(TMonoNs Boundary, std::uint32_t Reading) const
    {
        EXPECT_EQ(FClock.ReadingAt(Boundary), Reading);
        EXPECT_EQ(FClock.ReadingAt(Boundary - 1), Reading - 1);
    }

    std::atomic<TMonoNs> FNow{Start};
    std::shared_ptr<TClockRate> FRate = std::make_shared<TClockRate>([this] { return FNow.load(); });
    TSystemMsClock FClock{FRate};
};

// Until a rate is published the readings are the monotonic milliseconds, each beginning half a
// millisecond into its monotonic one, so that no deadline falls on the system's tick.
TEST_F(SystemMsClockTest, ReadsTheMonotonicMillisecondsHalfAMillisecondOffUntilARateIsPublished)
{
    constexpr TMonoNs Phase = 500'000;
    ASSERT_EQ(SystemClockPhaseNs, Phase);
    for (const TMonoNs now : {Start, Start + Phase - 1, Start + Phase, Start + Ms + Phase - 1, Start + 86'400'000 * Ms + 17}) {
        SCOPED_TRACE(now);
        FNow = now;
        const auto reading = static_cast<std::uint32_t>((now - Phase) / Ms);
        const TMonoNs start = (now - Phase) / Ms * Ms + Phase;
        EXPECT_EQ(FClock.Now(), reading);
        ExpectBoundary(start, reading);
        EXPECT_EQ(FClock.BoundaryOf(reading), start);
        EXPECT_EQ(FClock.BoundaryOf(reading - 40), start - 40 * Ms);
        EXPECT_EQ(FClock.WakeTimeOf(reading + 7), start + 7 * Ms);
    }
}

// The timer's firing time of a tick is BoundaryOf its reading: over the last second and a half,
// with the rate turned four times in it, each reading maps back to the moment it was first read
// (the clock read every microsecond).
TEST_F(SystemMsClockTest, PastReadingsMapBackToTheMomentTheyWereFirstRead)
{
    FNow = Start + SystemClockPhaseNs; // the first moment of a reading
    const std::uint32_t first = FClock.Now();
    std::vector<TMonoNs> firstRead{FNow};
    for (const double rate : {1.00015, 0.9993, 1.0, 1.000117}) {
        FRate->Publish(rate);
        for (int i = 0; i < 377'000; ++i) {
            FNow += 1'000;
            if (FClock.Now() - first == firstRead.size())
                firstRead.push_back(FNow);
        }
    }
    ASSERT_GT(firstRead.size(), 1'500u);
    for (std::uint32_t k = 0; k < firstRead.size(); ++k) {
        SCOPED_TRACE(k);
        const TMonoNs boundary = FClock.BoundaryOf(first + k);
        EXPECT_LE(boundary, firstRead[k]);
        EXPECT_GT(boundary, firstRead[k] - 1'000);
        ExpectBoundary(boundary, first + k);
    }
}

// Readings wrap from 2^32 - 1 to 0 as the rate turns; across the wrap each still maps back to its
// own millisecond (not one 2^32 ms away), consecutive ones a device millisecond apart, and a wait
// across it aims at the right one.
TEST_F(SystemMsClockTest, WrapsAt2To32)
{
    constexpr TMonoNs WrapAt = (TMonoNs{1} << 32) * Ms;
    FNow = WrapAt - 30 * Ms;
    FRate->Publish(0.9995);
    FNow += 25 * Ms; // past the turn, 5 ms before the wrap
    const std::uint32_t before = FClock.Now();
    ASSERT_GT(before, 0xFFFF'FFF0u);
    const std::uint32_t target = before + 10;
    const TMonoNs wake = FClock.WakeTimeOf(target);
    ExpectBoundary(wake, target);
    FNow = wake + 3 * Ms;
    ASSERT_LT(FClock.Now(), 20u);
    TMonoNs previous = 0;
    for (std::uint32_t reading = before; reading != FClock.Now() + 1; ++reading) {
        SCOPED_TRACE(reading);
        const TMonoNs boundary = FClock.BoundaryOf(reading);
        ExpectBoundary(boundary, reading);
        if (previous != 0) {
            EXPECT_NEAR(static_cast<double>(boundary - previous), 1e6 / 0.9995, 1);
        }
        previous = boundary;
    }
    EXPECT_EQ(FClock.BoundaryOf(target), wake);
}

// A wait ends at the start of its reading's device millisecond, not at the monotonic one: at a
// rate 1000 ppm fast 500 device ms are over 0.5 ms sooner. A reading already reached ends it at once.
TEST_F(SystemMsClockTest, WaitAimsAtTheStartOfItsReadingAtTheRateInForce)
{
    for (const double rate : {1 + 1e-3, 1 - 1e-3, 1.000117}) {
        SCOPED_TRACE(rate);
        FRate->Publish(rate);
        FNow += 20 * Ms;
        const std::uint32_t now = FClock.Now();
        const TMonoNs from = FClock.BoundaryOf(now);
        for (const std::uint32_t ahead : {1u, 2u, 17u, 500u, 86'400'000u}) {
            SCOPED_TRACE(ahead);
            const TMonoNs wake = FClock.WakeTimeOf(now + ahead);
            ExpectBoundary(wake, now + ahead);
            EXPECT_NEAR(static_cast<double>(wake - from), ahead * 1e6 / FRate->Rate(), 1);
        }
        EXPECT_LE(FClock.WakeTimeOf(now - 3), FNow.load());
        FNow += 2'000 * Ms;
    }
}

// The worker spins on Now() to its deadline while the output publishes new rates: the readings
// never go back, and the spin ends at the very moment BoundaryOf names as the tick's firing time.
TEST_F(SystemMsClockTest, ASpinAcrossPublishedRatesEndsAtTheDeadlinesBoundary)
{
    const std::uint32_t deadline = FClock.Now() + 60;
    const std::vector<double> rates{1 + 1e-3, 0.9996, 1.00015, 1 - 1e-3};
    std::uint32_t last = FClock.Now();
    std::size_t published = 0;
    TMonoNs reached = 0;
    for (TMonoNs step = 0; reached == 0; ++step) {
        FNow += 1'000;
        if (step % 11'000 == 3'000 && published < rates.size()) {
            ASSERT_TRUE(FRate->Publish(rates[published++]));
        }
        const std::uint32_t reading = FClock.Now();
        ASSERT_TRUE(Reached(reading, last));
        ASSERT_LE(reading - last, 1u);
        last = reading;
        if (Reached(reading, deadline))
            reached = FNow;
    }
    ASSERT_EQ(published, rates.size());
    const TMonoNs boundary = FClock.BoundaryOf(deadline);
    EXPECT_LE(boundary, reached);
    EXPECT_GT(boundary, reached - 1'000);
    ExpectBoundary(boundary, deadline);
}

// On the real monotonic clock with the device slow by 1000 ppm, a wait of 300 device ms ends
// with the clock reading its target: one aimed at the monotonic millisecond would end 0.3 ms short.
TEST(SystemMsClockRealTest, WaitEndsOnceTheDeviceMillisecondHasBegun)
{
    auto rate = std::make_shared<TClockRate>();
    rate->Publish(1 - 1e-3);
    TSystemMsClock clock(rate);
    const TWakeTest never = [] { return false; };
    clock.Wait(clock.Now() + 15, never); // past the turn
    const std::uint32_t until = clock.Now() + 300;
    clock.Wait(until, never);
    EXPECT_TRUE(Reached(clock.Now(), until)) << until - clock.Now();
}

// A long wait sleeps in two steps, to shortly before its end and then the rest: a Notify that
// sets its wake test ends it in either step, and none ends it before. The clock runs a day ahead
// of the real one, so that neither step ends by itself.
TEST(SystemMsClockRealTest, NotifyEndsALongWaitInEitherOfItsSleeps)
{
    constexpr TMonoNs Day = 86'400'000 * Ms;
    TSystemMsClock clock(std::make_shared<TClockRate>([] { return MonoNow() + Day; }));
    constexpr auto LeadMs = static_cast<std::uint32_t>(SystemWakeLeadNs / Ms);
    for (const std::uint32_t ahead : {60'000u, LeadMs - 1}) {
        SCOPED_TRACE(ahead);
        std::atomic<bool> wake{false};
        std::thread notifier([&] {
            clock.Notify(); // the wake test is still false
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            clock.Notify();
            wake = true;
            clock.Notify();
        });
        clock.Wait(clock.Now() + ahead, [&] { return wake.load(); });
        EXPECT_TRUE(wake);
        notifier.join();
    }
}

// Threads reading the clock while another publishes a new rate every half millisecond (far more
// often than any output does) never see it go back, and each reading's boundary has passed.
TEST(SystemMsClockRealTest, ReadersNeverSeeTheClockGoBackWhileRatesArePublished)
{
    auto rate = std::make_shared<TClockRate>();
    TSystemMsClock clock(rate);
    std::atomic<bool> done{false};
    std::atomic<int> backwards{0}, ahead{0};
    auto read = [&] {
        std::uint32_t last = clock.Now();
        while (!done) {
            const std::uint32_t reading = clock.Now();
            backwards += Reached(reading, last) ? 0 : 1;
            ahead += clock.BoundaryOf(reading) <= MonoNow() ? 0 : 1;
            last = reading;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back(read);
    for (int i = 0; i < 400; ++i) {
        rate->Publish(i % 2 ? 1 + 1e-3 : 1 - 1e-3);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(ahead, 0);
}

} // namespace
