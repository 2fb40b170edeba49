// The hand-over over Qt's event loop, and the timer on the real clock with it.

#include "QtHandOver.h"
#include "SuperTimer.h"
#include "SystemMsClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Gives the worker time to block in its call; the outcome checked does not depend on it.
void LetWorkerBlock()
{
    std::this_thread::sleep_for(50ms);
}

// Runs the GUI thread's loop until Done holds.
template <typename TDone>
void ProcessEventsUntil(TDone Done)
{
    while (!Done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class QtHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "timer_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // Calls Synchronize on a worker thread; Result is set once it returns.
    void CallFromWorker(TQtHandOver& HandOver)
    {
        Worker = std::thread([&] {
            Result = HandOver.Synchronize(Operation) ? 1 : 0;
        });
    }

    void TearDown() override
    {
        if (Worker.joinable())
            Worker.join();
    }

    std::atomic<int> Ran{0};
    std::atomic<int> Result{-1};
    Qt::HANDLE RanOn = nullptr;
    std::function<void()> Operation = [this] {
        RanOn = QThread::currentThreadId();
        ++Ran;
    };
    std::thread Worker;
};

TEST_F(QtHandOverTest, RunsTheCallOnTheGuiThreadAndWaitsForIt)
{
    TQtHandOver handOver;
    CallFromWorker(handOver);
    ProcessEventsUntil([&] { return Result != -1; });
    EXPECT_EQ(Result, 1);
    EXPECT_EQ(Ran, 1);
    EXPECT_EQ(RanOn, QThread::currentThreadId());
}

TEST_F(QtHandOverTest, CallFromTheGuiThreadRunsAtOnce)
{
    TQtHandOver handOver;
    EXPECT_TRUE(handOver.Synchronize(Operation));
    EXPECT_EQ(Ran, 1);
}

TEST_F(QtHandOverTest, WithdrawReleasesTheWaitingWorkerAndTheCallNeverRuns)
{
    TQtHandOver handOver;
    CallFromWorker(handOver);
    LetWorkerBlock();
    handOver.Withdraw();
    Worker.join();
    EXPECT_EQ(Result, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Ran, 0);
    // Later calls are refused at once.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return handOver.Synchronize(Operation); }).get());
}

TEST_F(QtHandOverTest, CallDroppedAsTheApplicationEndsReportsNothingRan)
{
    TQtHandOver handOver;
    CallFromWorker(handOver);
    LetWorkerBlock();
    // The application frees the receiver and drops its undelivered event.
    delete QCoreApplication::instance();
    Worker.join();
    EXPECT_EQ(Result, 0);
    EXPECT_EQ(Ran, 0);
}

// The real clock, with its attaching workers counted, so a test can see a released worker end.
class TCountingClock final : public TMsClock {
public:
    std::uint32_t Now() override { return FClock->Now(); }
    TMonoNs BoundaryOf(std::uint32_t Reading) override { return FClock->BoundaryOf(Reading); }
    void Attach() override { ++Workers; }
    void Detach() override { --Workers; }
    void Wait(std::optional<std::uint32_t> Until, const TWakeTest& Wake) override { FClock->Wait(Until, Wake); }
    std::uint32_t SleepMarginMs() const override { return FClock->SleepMarginMs(); }
    void Relax(const TWakeTest& Wake) override { FClock->Relax(Wake); }
    void Notify() override { FClock->Notify(); }

    std::atomic<int> Workers{0};

private:
    std::shared_ptr<TMsClock> FClock = SystemMsClock();
};

using QtTimerTest = QtHandOverTest;

TEST_F(QtTimerTest, TicksArriveOnTheRealClockAtMillisecondBoundaries)
{
    TSuperTimer timer(nullptr);
    std::vector<TMonoNs> firing;
    timer.OnTimer = [&](TObject*) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        firing.push_back(timer.FiringTime());
        EXPECT_LE(timer.FiringTime(), MonoNow());
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    ProcessEventsUntil([&] { return firing.size() >= 5; });
    timer.SetEnabled(false);
    for (std::size_t i = 1; i < firing.size(); ++i)
        EXPECT_GT(firing[i], firing[i - 1]);
    // Where a reading's millisecond begins: half a millisecond into the monotonic one.
    for (TMonoNs at : firing)
        EXPECT_EQ(at % 1'000'000, SystemClockPhaseNs);
}

TEST_F(QtTimerTest, DestroyedDuringAHandOverTheTimerRunsNoTickAndItsWorkerEnds)
{
    auto clock = std::make_shared<TCountingClock>();
    auto* timer = new TSuperTimer(nullptr, clock, std::make_shared<TQtHandOver>());
    timer->OnTimer = [this](TObject*) { ++Ran; };
    timer->SetInterval(1);
    timer->SetEnabled(true);
    LetWorkerBlock(); // the first tick is handed over and waits for the loop
    delete timer;
    QCoreApplication::processEvents();
    EXPECT_EQ(Ran, 0);
    ProcessEventsUntil([&] { return clock->Workers == 0; });
}

} // namespace
