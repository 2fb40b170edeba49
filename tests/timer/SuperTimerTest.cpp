// TSuperTimer driven by the fake clock: each test moves the clock and looks at the ticks that ran.

#include "TimerHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Wrap31 = 0x8000'0000u;

// What one tick saw.
struct TSeen {
    std::uint32_t At;
    std::int32_t TimeValue;
    // Lets EXPECT_EQ compare whole vectors of ticks.
    bool operator==(const TSeen&) const = default;
};

// Holds one ownerless timer on a clock that starts at 10000. The handler set here fills both Ticks
// and Seen; a test that puts in its own handler must record what it needs itself.
class SuperTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timer->OnTimer = [this](TObject* Sender) {
            EXPECT_EQ(Sender, Timer.get());
            // Now takes the clock's lock, which works inside a handler because Settle lets go of
            // it while a call runs.
            Ticks.push_back(Harness.Now());
            Seen.push_back({Harness.Now(), Timer->TimeValue()});
        };
    }

    void Start(std::uint16_t Interval)
    {
        // The interval comes first because one set on a running timer applies only after the
        // pending tick.
        Timer->SetInterval(Interval);
        Timer->SetEnabled(true);
    }

    TTimerHarness Harness{10'000};
    // Declared after Harness, so the timer is built from a finished harness and destroyed before
    // it.
    std::unique_ptr<TSuperTimer> Timer{Harness.NewTimer()};
    std::vector<std::uint32_t> Ticks;
    std::vector<TSeen> Seen;
};

using Readings = std::vector<std::uint32_t>;

TEST_F(SuperTimerTest, StartsDisabledWithItsDefaults)
{
    EXPECT_FALSE(Timer->Enabled());
    EXPECT_EQ(Timer->Interval(), 1000);
    EXPECT_EQ(Timer->ThreadPriority(), tpHigher);
    EXPECT_FALSE(Timer->CountDown());
    EXPECT_EQ(Timer->TimeValue(), 0);
    EXPECT_EQ(Timer->TickLimit(), -1);
    EXPECT_EQ(Timer->Ticks(), 0);
    // Five default intervals pass, so a timer that was running in spite of Enabled would show a
    // tick.
    Harness.AdvanceBy(5000);
    EXPECT_TRUE(Ticks.empty());
}

TEST_F(SuperTimerTest, FirstTickIsNeverEarlyAndEachCountsFromTheLastFiring)
{
    Start(1000);
    // One millisecond short of the first deadline, 10000 + 1000.
    Harness.AdvanceTo(10'999);
    EXPECT_TRUE(Ticks.empty());
    Harness.AdvanceTo(13'000);
    EXPECT_EQ(Ticks, (Readings{11'000, 12'000, 13'000}));
}

TEST_F(SuperTimerTest, LateTickMovesTheFollowingDeadlinesInsteadOfCatchingUp)
{
    Start(1000);
    // The worker wakes to find the clock far past the deadline: one late tick, no burst.
    Harness.Set(13'500);
    // The late tick at 13500 sets the next deadline to 14500. The deadlines 12000 and 13000 get no
    // tick of their own, and 15500 lies past the end of the run.
    Harness.AdvanceTo(15'000);
    EXPECT_EQ(Ticks, (Readings{13'500, 14'500}));
}

// The worker loses the processor while it spins and next reads the clock past the deadline.
struct TAbsence {
    std::uint16_t Interval;
    std::uint32_t Spinning; // a reading the worker sees short of the deadline
    std::uint32_t Back;     // the reading it sees next
    std::uint32_t Until;
    std::vector<std::int32_t> TimeValues; // the firing reading of each tick, from the enable
    // The firing times in milliseconds, which tell whether a tick was timed at its own deadline or
    // at the later reading at which it ran.
    std::vector<TMonoNs> FiringMs;
};

// GoogleTest finds this by argument lookup and prints it for a failing case instead of the raw
// bytes.
void PrintTo(const TAbsence& c, std::ostream* Out)
{
    *Out << "interval " << c.Interval << ", spinning at " << c.Spinning << ", back at " << c.Back;
}

class SuperTimerAbsence : public ::testing::TestWithParam<TAbsence> {};

TEST_P(SuperTimerAbsence, AWorkerKeptFromTheProcessorWithinTheToleranceMovesNoTick)
{
    const TAbsence& c = GetParam();
    TTimerHarness harness(10'000);
    std::unique_ptr<TSuperTimer> timer(harness.NewTimer());
    std::vector<std::int32_t> timeValues;
    std::vector<TMonoNs> firingMs;
    timer->OnTimer = [&](TObject*) {
        timeValues.push_back(timer->TimeValue());
        firingMs.push_back(timer->FiringTime() / 1'000'000);
    };
    timer->SetInterval(c.Interval);
    timer->SetEnabled(true);
    // Returns with the worker at rest in its sleep or its spin, so it has read the clock at or
    // before Spinning and has its next wake-up queued.
    harness.AdvanceTo(c.Spinning);
    // One jump, so the next reading the worker sees is Back. AdvanceTo would stop at each of its
    // wake-ups in between and the deadline would not be missed.
    harness.Set(c.Back);
    harness.AdvanceTo(c.Until);
    EXPECT_EQ(timeValues, c.TimeValues);
    EXPECT_EQ(firingMs, c.FiringMs);
}

// Lateness is Back minus the first deadline. With 17 ms, 10020 is 3 past 10017, so the tick is
// timed at 10017 and the next falls at 10034; 10034 is a whole interval late, so the tick is timed
// there and the next moves to 10051. With 1000 ms the bound is 50: 11049 is 49 late and moves
// nothing, 11050 is 50 late and moves the next tick to 12050.
INSTANTIATE_TEST_SUITE_P(Ticks, SuperTimerAbsence, ::testing::Values(
    // Back before the next deadline: the tick is timed at its own and the next follows on time.
    TAbsence{17, 10'000, 10'020, 10'034, {17, 34}, {10'017, 10'034}},
    TAbsence{17, 10'016, 10'033, 10'034, {17, 34}, {10'017, 10'034}},
    TAbsence{1000, 10'999, 11'049, 12'000, {1000, 2000}, {11'000, 12'000}},
    // Woken from the sleep only past the deadline.
    TAbsence{1000, 10'500, 11'030, 12'000, {1000, 2000}, {11'000, 12'000}},
    // Away for the interval or for 50 ms or more: the tick is late and moves the next.
    TAbsence{17, 10'000, 10'034, 10'051, {34, 51}, {10'034, 10'051}},
    TAbsence{1000, 10'999, 11'050, 12'050, {1050, 2050}, {11'050, 12'050}},
    TAbsence{1000, 10'500, 11'050, 12'050, {1050, 2050}, {11'050, 12'050}}),
    [](const auto& Info) {
        // Test names must be unique. Two cases share interval 1000 and lateness 50 and differ only
        // in Spinning, so it is part of the name; the first case becomes Interval17From10000Late3.
        const TAbsence& c = Info.param;
        return "Interval" + std::to_string(c.Interval) + "From" + std::to_string(c.Spinning) + "Late"
            + std::to_string(c.Back - 10'000 - c.Interval);
    });

// The harness's clock, noting the length of every sleep a worker takes on it.
class TSleepRecorder final : public TMsClock {
public:
    explicit TSleepRecorder(std::shared_ptr<TMsClock> Clock) : FClock(std::move(Clock)) {}

    std::uint32_t Now() override { return FClock->Now(); }
    TMonoNs BoundaryOf(std::uint32_t Reading) override { return FClock->BoundaryOf(Reading); }
    void Attach() override { FClock->Attach(); }
    void Detach() override { FClock->Detach(); }
    void Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake) override
    {
        // A wait without a deadline is not a timed sleep, so it is left out of the record.
        if (Until) {
            std::lock_guard lock(FLock);
            // Noted when the sleep begins, so one that is cut short still counts with its full
            // planned length. The unsigned difference holds across the wrap.
            FSleeps.push_back(*Until - FClock->Now());
        }
        FClock->Wait(Until, Wake);
    }
    std::uint32_t SleepMarginMs() const override { return FClock->SleepMarginMs(); }
    // Goes straight to the inner clock. The fake clock's Relax calls its own Wait, not the one
    // above, so the steps of a spin are not recorded as sleeps of 1 ms.
    void Relax(const TWakeTest& Wake) override { FClock->Relax(Wake); }
    void Notify() override { FClock->Notify(); }

    std::vector<std::uint32_t> Sleeps()
    {
        // The worker appends while the test's thread reads, so the copy is made under the lock.
        std::lock_guard lock(FLock);
        return FSleeps;
    }

private:
    std::shared_ptr<TMsClock> FClock;
    std::mutex FLock;
    std::vector<std::uint32_t> FSleeps;
};

struct TSleepCase {
    std::uint32_t Margin;
    std::uint16_t Interval;
    std::uint32_t Sleep;
};

// The Windows clock's margin of 50 ms, and this platform's own.
TEST(SuperTimerSleep, SleepsAllButTheClocksMarginOfEachInterval)
{
    const std::uint32_t m = SystemSleepMarginMs;
    // Each sleep is the interval less the margin, and none is taken when nothing is left: 1000 -
    // 50 = 950, 51 - 50 = 1, 50 - 50 = 0. The platform's margin must be at least 1 here, as the
    // last case uses it as the interval and an interval of 0 cannot be enabled.
    for (auto [margin, interval, sleep] : {TSleepCase{50, 1000, 950}, {50, 51, 1}, {50, 50, 0}, {50, 1, 0},
             {m, 1000, 1000 - m}, {m, static_cast<std::uint16_t>(m + 1), 1}, {m, static_cast<std::uint16_t>(m), 0}}) {
        TTimerHarness harness(0, margin);
        auto clock = std::make_shared<TSleepRecorder>(harness.Clock());
        TSuperTimer timer(nullptr, clock, harness.HandOver());
        int ticks = 0;
        timer.OnTimer = [&](TObject*) { ++ticks; };
        timer.SetInterval(interval);
        timer.SetEnabled(true);
        harness.AdvanceTo(3 * interval);
        EXPECT_EQ(ticks, 3) << interval << " ms, margin " << margin;
        // Four sleeps for three ticks: with 1000 ms they begin at 0, 1000, 2000 and 3000, the last
        // because AdvanceTo returns with the worker already in its next sleep.
        const std::vector<std::uint32_t> expected = sleep ? std::vector<std::uint32_t>(4, sleep) : std::vector<std::uint32_t>{};
        EXPECT_EQ(clock->Sleeps(), expected) << interval << " ms, margin " << margin;
    }
}

TEST(SuperTimerSleep, DisabledAndEnabledAgainDuringTheSleepSleepsAfreshFromTheEnable)
{
    TTimerHarness harness(10'000, 50);
    auto clock = std::make_shared<TSleepRecorder>(harness.Clock());
    TSuperTimer timer(nullptr, clock, harness.HandOver());
    std::vector<std::uint32_t> ticks;
    timer.OnTimer = [&](TObject*) { ticks.push_back(harness.Now()); };
    timer.SetEnabled(true);
    harness.AdvanceTo(10'300);
    // Both calls come at the reading 10300, in the middle of the sleep that began at 10000 and
    // would have led to a tick at 11000.
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    harness.AdvanceTo(11'300);
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{11'300}));
    // One sleep from 10000, cut short, one from the enable at 10300, and one after the tick at
    // 11300.
    EXPECT_EQ(clock->Sleeps(), (std::vector<std::uint32_t>{950, 950, 950}));
}

TEST_F(SuperTimerTest, EnablingARunningTimerChangesNothing)
{
    Start(1000);
    Harness.AdvanceTo(10'600);
    // Had this restarted the cycle, the first tick would come at 11600 instead of 11000.
    Timer->SetEnabled(true);
    Harness.AdvanceTo(12'000);
    EXPECT_EQ(Ticks, (Readings{11'000, 12'000}));
    EXPECT_EQ(Seen.back().TimeValue, 2000);
}

TEST_F(SuperTimerTest, NewIntervalAppliesAfterThePendingTick)
{
    Start(1000);
    Harness.AdvanceTo(10'300);
    Timer->SetInterval(200);
    Timer->SetInterval(200);
    Timer->SetEnabled(true); // as the main window does after each change
    Harness.AdvanceTo(11'400);
    // The pending tick keeps its deadline 10000 + 1000; the 200 ms count from there, not from the
    // change at 10300.
    EXPECT_EQ(Ticks, (Readings{11'000, 11'200, 11'400}));
}

TEST_F(SuperTimerTest, ShorterIntervalWhileSleepingStillFiresAtTheOldDeadline)
{
    Start(5000);
    Harness.AdvanceTo(11'000);
    // The worker is on its way to 15000 = 10000 + 5000. The new interval neither wakes it early
    // nor adds ticks before that deadline.
    Timer->SetInterval(100);
    Harness.AdvanceTo(15'200);
    EXPECT_EQ(Ticks, (Readings{15'000, 15'100, 15'200}));
}

TEST_F(SuperTimerTest, IntervalZeroStopsTheTimerAndCannotBeEnabled)
{
    Start(100);
    Harness.AdvanceTo(10'100);
    Timer->SetInterval(0);
    EXPECT_FALSE(Timer->Enabled());
    // Enabling is refused while the interval is 0, so the timer stays disabled without an error.
    Timer->SetEnabled(true);
    EXPECT_FALSE(Timer->Enabled());
    Harness.AdvanceBy(1000);
    EXPECT_EQ(Ticks, (Readings{10'100}));
    // Ticks has nothing to divide by and says 0.
    Timer->SetTimeValue(500);
    EXPECT_EQ(Timer->Ticks(), 0);
}

TEST_F(SuperTimerTest, TicksTruncatesTowardZero)
{
    Timer->SetInterval(300);
    // The pairs hold a time value and the expected quotient by 300. The negative ones tell
    // truncation from rounding down: -299 gives 0, not -1, and -899 gives -2, not -3.
    for (auto [value, ticks] : {std::pair{0, 0}, {299, 0}, {300, 1}, {899, 2}, {-299, 0}, {-300, -1}, {-899, -2}}) {
        Timer->SetTimeValue(value);
        EXPECT_EQ(Timer->Ticks(), ticks) << value;
    }
}

struct TStopCase {
    std::string Name;
    bool CountDown;
    std::int32_t StartValue;
    // In ticks, compared with Ticks and so with the start value counted in. Counting up, neither
    // -1 nor 0 ever stops the timer in the table below.
    std::int32_t TickLimit;
    std::uint16_t Interval;
    int TicksBeforeStop; // 0: never stops within the run
};

void PrintTo(const TStopCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Takes its parameter through WithParamInterface because the fixture it extends already derives
// from ::testing::Test; TestWithParam would bring in a second one.
class SuperTimerStopRule : public SuperTimerTest, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(SuperTimerStopRule, StopsAtTheFirstTickThatMeetsTheRule)
{
    const TStopCase& c = GetParam();
    Timer->SetCountDown(c.CountDown);
    Timer->SetTimeValue(c.StartValue);
    Timer->SetTickLimit(c.TickLimit);
    std::vector<std::string> events;
    // Replaces the fixture's handler, so that both kinds of event land in one list and their order
    // can be checked: the last tick's OnTimer comes before OnStop.
    Timer->OnTimer = [&](TObject*) { events.push_back("timer " + std::to_string(Timer->TimeValue())); };
    Timer->OnStop = [&](TObject* Sender) {
        EXPECT_EQ(Sender, Timer.get());
        // The timer is already disabled when OnStop runs, which is what lets a handler enable it
        // again.
        EXPECT_FALSE(Timer->Enabled());
        events.push_back("stop");
    };
    Start(c.Interval);
    // Twenty intervals are well past the latest stop in the table, the fifth tick, so a timer that
    // ran on after stopping would add events.
    Harness.AdvanceBy(20 * c.Interval);

    const int ticks = c.TicksBeforeStop ? c.TicksBeforeStop : 20;
    std::vector<std::string> expected;
    for (int i = 1; i <= ticks; ++i)
        expected.push_back("timer " + std::to_string(c.StartValue + (c.CountDown ? -1 : 1) * i * c.Interval));
    if (c.TicksBeforeStop)
        expected.push_back("stop");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(Timer->Enabled(), c.TicksBeforeStop == 0);
}

// Counting up from 150 by 100 gives 250 and 350, and 350 / 100 = 3 meets the limit at the second
// tick. Counting down from 1000 with limit 5 reaches 500, five ticks' worth, at the fifth.
// Counting down from 900 by 250 skips zero and stops at -100, the fourth tick.
INSTANTIATE_TEST_SUITE_P(Table, SuperTimerStopRule,
    ::testing::Values(
        TStopCase{"UpWithoutLimitNeverStops", false, 0, -1, 100, 0},
        TStopCase{"UpWithLimitZeroNeverStops", false, 0, 0, 100, 0},
        TStopCase{"UpStopsWhenTicksReachTheLimit", false, 0, 3, 100, 3},
        TStopCase{"UpFromAStartValueCountsItIn", false, 150, 3, 100, 2},
        TStopCase{"DownStopsAtZero", true, 1000, -1, 250, 4},
        TStopCase{"DownFromZeroStopsAtTheFirstTick", true, 0, -1, 250, 1},
        TStopCase{"DownStopsWhenTicksFallToTheLimit", true, 1000, 5, 100, 5},
        TStopCase{"DownBelowZeroOnTheWayStops", true, 900, -1, 250, 4}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(SuperTimerTest, OnStopMayEnableAgainFromThatTicksValue)
{
    Timer->SetTickLimit(2);
    bool again = true;
    Timer->OnStop = [&](TObject*) {
        // Enables again at the first stop only; the second stop leaves the timer disabled.
        if (std::exchange(again, false))
            Timer->SetEnabled(true);
    };
    Start(100);
    Harness.AdvanceBy(1000);
    // Stops at 200, is enabled again at once, and stops for good at its next tick (300 >= 2 ticks).
    EXPECT_EQ(Seen, (std::vector<TSeen>{{10'100, 100}, {10'200, 200}, {10'300, 300}}));
    EXPECT_FALSE(Timer->Enabled());
}

TEST_F(SuperTimerTest, TimeValueIsAStopwatchThatAdvancesOnlyAtTicks)
{
    Start(1000);
    Harness.AdvanceTo(12'500);
    Timer->SetEnabled(false);
    // The 500 ms since the tick at 12000 are not counted, as the value moves at ticks.
    EXPECT_EQ(Timer->TimeValue(), 2000);
    Harness.AdvanceTo(20'000);
    Timer->SetEnabled(true);
    Harness.AdvanceTo(21'000);
    // The pause from 12500 to 20000 adds nothing either: the tick at 21000 brings one interval,
    // from 2000 to 3000.
    EXPECT_EQ(Seen, (std::vector<TSeen>{{11'000, 1000}, {12'000, 2000}, {21'000, 3000}}));
}

TEST_F(SuperTimerTest, DisabledWhileSpinningFiresNothingAndRestartsItsCycleOnEnable)
{
    Start(1000);
    Harness.AdvanceTo(10'999); // in the spin
    Timer->SetEnabled(false);
    Harness.AdvanceTo(11'500);
    EXPECT_TRUE(Ticks.empty());
    Timer->SetEnabled(true);
    Harness.AdvanceTo(12'500);
    // The new cycle counts from the enable, 11500 + 1000. Nothing is left of the old deadline at
    // 11000, though only 1 ms was missing.
    EXPECT_EQ(Ticks, (Readings{12'500}));
}

TEST_F(SuperTimerTest, DisableFromOnTimerParksUntilTheNextEnable)
{
    Timer->OnTimer = [this](TObject*) {
        Ticks.push_back(Harness.Now());
        Timer->SetEnabled(false);
    };
    Start(400);
    Harness.AdvanceTo(12'000);
    Timer->SetEnabled(true);
    Harness.AdvanceTo(13'000);
    // Each enable yields a single tick, since the handler disables the timer again: 10000 + 400,
    // then 12000 + 400 and nothing more up to 13000.
    EXPECT_EQ(Ticks, (Readings{10'400, 12'400}));
}

TEST_F(SuperTimerTest, CountDownSwitchedWhileRunningCarriesOnFromTheLastTick)
{
    Start(1000);
    Harness.AdvanceTo(15'000);
    ASSERT_EQ(Timer->TimeValue(), 5000);
    Harness.AdvanceTo(15'300);
    Timer->SetCountDown(true);
    Harness.AdvanceTo(17'000);
    // The count down starts at the switch: 17000 - 15300 = 1700 is taken from 5000. The 300 ms
    // between the last tick and the switch count in neither direction, so the tick at 16000 shows
    // 4300.
    EXPECT_EQ(Seen.back(), (TSeen{17'000, 5000 - 1700}));
    EXPECT_EQ(Seen[Seen.size() - 2], (TSeen{16'000, 5000 - 700}));
}

TEST_F(SuperTimerTest, ExceptionFromOnTimerReachesTheGuiLoopAndTheTimerRunsOn)
{
    Timer->OnTimer = [this](TObject*) {
        Ticks.push_back(Harness.Now());
        if (Ticks.size() == 1)
            throw std::runtime_error("handler failed");
    };
    Start(100);
    // The clock already reads 10100 when the exception comes out, and Settle has released the
    // worker by then, so the next AdvanceTo can go on from there.
    EXPECT_THROW(Harness.AdvanceTo(10'100), std::runtime_error);
    Harness.AdvanceTo(10'200);
    EXPECT_EQ(Ticks, (Readings{10'100, 10'200}));
}

TEST_F(SuperTimerTest, FiringTimeIsTheMillisecondBoundaryOfTheFiringReading)
{
    std::vector<TMonoNs> firing;
    Timer->OnTimer = [&](TObject*) { firing.push_back(Timer->FiringTime()); };
    Start(1000);
    Harness.AdvanceTo(12'000);
    // The fake clock's boundary is the reading times 1000000, so 11000 ms becomes 11000000000 ns.
    EXPECT_EQ(firing, (std::vector<TMonoNs>{11'000'000'000, 12'000'000'000}));
}

// Around 2^31 the readings change sign, around 2^32 they wrap: ticks come on time at both.
class SuperTimerWrap : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SuperTimerWrap, TicksAreTimedAsUsualAcrossTheWrap)
{
    const std::uint32_t wrap = GetParam();
    // Enabled 980 ms before the wrap: with a margin of 50 ms the worker wakes from its sleep 30 ms
    // before it and spins across it to the deadline 20 ms after; with this platform's it sleeps
    // across it.
    for (std::uint32_t margin : {50u, SystemSleepMarginMs}) {
        // Unsigned arithmetic makes both wraps alike: for the parameter 0 the clock starts at 2^32
        // - 980, and the first deadline, 1000 ms later, reads 20.
        TTimerHarness harness(wrap - 980, margin);
        std::unique_ptr<TSuperTimer> timer(harness.NewTimer());
        std::vector<TSeen> seen;
        std::vector<TMonoNs> firing;
        timer->OnTimer = [&](TObject*) {
            seen.push_back({harness.Now(), timer->TimeValue()});
            firing.push_back(timer->FiringTime());
        };
        timer->SetEnabled(true);
        harness.AdvanceTo(wrap + 1020);
        EXPECT_EQ(seen, (std::vector<TSeen>{{wrap + 20, 1000}, {wrap + 1020, 2000}}));
        // Firing times keep to one timeline across the wrap.
        ASSERT_EQ(firing.size(), 2u);
        EXPECT_EQ(firing[1] - firing[0], 1'000'000'000);
    }
}

// The parameter 0 stands for 2^32, which is what the 32-bit reading shows there.
INSTANTIATE_TEST_SUITE_P(Readings, SuperTimerWrap, ::testing::Values(Wrap31, 0u),
    [](const auto& Info) { return Info.param == Wrap31 ? std::string("At2Pow31") : std::string("At2Pow32"); });

TEST(SuperTimerDestruction, EnabledTimerIsDestroyedAtOnceAndItsWorkerEnds)
{
    TTimerHarness harness;
    // Each round counts from the reading the last one left: the first timer is deleted at 300, the
    // second is enabled there and deleted at 1299, 1 ms before its deadline.
    for (std::uint32_t at : {300u, 999u}) { // sleeping, spinning
        TSuperTimer* timer = harness.NewTimer();
        timer->SetEnabled(true);
        harness.AdvanceTo(harness.Now() + at);
        delete timer;
    }
    delete harness.NewTimer(); // never started
    EXPECT_TRUE(harness.WaitForWorkersToEnd());
}

TEST(SuperTimerDestruction, OwnerFreesTheTimer)
{
    TTimerHarness harness;
    auto owner = std::make_unique<TComponent>(nullptr);
    TSuperTimer* timer = harness.NewTimer(owner.get());
    timer->SetEnabled(true);
    harness.AdvanceTo(500);
    // The owner deletes the timer in mid-cycle, so the test must not delete it as well.
    owner.reset();
    EXPECT_TRUE(harness.WaitForWorkersToEnd());
}

// Two timers due at the same reading: the first one's handler acts on the other, whose tick has
// already been handed over and waits its turn.
class SuperTimerHandedOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& timer : Timers) {
            // Made in index order, so the hand-over of timer 0 has the lower channel and its tick
            // runs first when both fall due at the same reading.
            timer = Harness.NewTimer();
            timer->SetEnabled(true);
        }
        for (int i = 0; i < 2; ++i)
            Timers[i]->OnTimer = [this, i](TObject*) {
                Ran.push_back(i);
                // Only the first handler to run acts on the other timer; later ticks are just
                // recorded.
                if (!std::exchange(Acted, true))
                    Act(*Timers[1 - i], 1 - i);
            };
    }

    void TearDown() override
    {
        // A test that destroys a timer leaves a null pointer in its place, and deleting that does
        // nothing.
        for (TSuperTimer* timer : Timers)
            delete timer;
        EXPECT_TRUE(Harness.WaitForWorkersToEnd());
    }

    // Each test must set this before it moves the clock, as calling an empty std::function throws.
    std::function<void(TSuperTimer&, int)> Act;
    TTimerHarness Harness;
    TSuperTimer* Timers[2] = {};
    std::vector<int> Ran;
    bool Acted = false;
};

TEST_F(SuperTimerHandedOver, DestroyedTimerHasItsTickWithdrawn)
{
    Act = [this](TSuperTimer& Other, int Index) {
        delete &Other;
        // Keeps TearDown from deleting the timer a second time.
        Timers[Index] = nullptr;
    };
    Harness.AdvanceTo(1000);
    // Both ticks were queued at 1000, but the destroyed timer's call left the queue before its
    // turn came.
    EXPECT_EQ(Ran.size(), 1u);
    Harness.AdvanceTo(2000);
    EXPECT_EQ(Ran.size(), 2u); // the survivor's second tick
}

TEST_F(SuperTimerHandedOver, DisabledTimerStillRunsTheTickAlreadyHandedOver)
{
    Act = [](TSuperTimer& Other, int) { Other.SetEnabled(false); };
    Harness.AdvanceTo(1000);
    ASSERT_EQ(Ran.size(), 2u);
    // Ran[0] is the timer whose handler did the disabling, so the other index is the disabled one.
    const int disabled = 1 - Ran[0];
    EXPECT_FALSE(Timers[disabled]->Enabled());
    Harness.AdvanceTo(1500);
    Timers[disabled]->SetEnabled(true);
    Ran.clear();
    Harness.AdvanceTo(2500);
    // Enabled again at 1500, it ticks at 2500. A timer that had kept its old cycle would have
    // ticked at 2000 instead.
    EXPECT_EQ(std::count(Ran.begin(), Ran.end(), disabled), 1); // at 2500 only
}

} // namespace
