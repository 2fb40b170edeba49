// Thread priorities on Windows: the seven steps are the system's relative priorities, set on
// the parked worker before its body runs.

#include "SystemMsClock.h"
#include "Thread.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <future>
#include <ostream>
#include <string>

namespace {

// Reports the system priority its body starts with.
class TPriorityProbe final : public TThread {
public:
    using TThread::TThread;
    // Call this once per probe, before Resume: a promise hands out its future a single time, and a
    // second get_future throws.
    std::future<int> Started() { return FStarted.get_future(); }

protected:
    // Runs on the worker, so GetCurrentThread refers to that thread and not to the test's.
    void Execute() override { FStarted.set_value(GetThreadPriority(GetCurrentThread())); }

private:
    std::promise<int> FStarted;
};

struct TPriorityCase {
    TThreadPriority Step;
    int System;
    const char* Name;
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of the raw bytes
// of the struct.
void PrintTo(const TPriorityCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class ThreadPriorityWin32 : public ::testing::TestWithParam<TPriorityCase> {};

TEST_P(ThreadPriorityWin32, ParkedWorkerStartsAtTheLastPriorityWritten)
{
    const TPriorityCase c = GetParam();
    auto probe = std::make_shared<TPriorityProbe>(SystemMsClock());
    std::future<int> started = probe->Started();
    // A different priority is written first, so the test fails if the first write sticks. For
    // tpNormal it is tpHighest, because a thread left at its default would pass unnoticed.
    probe->SetPriority(c.Step == tpNormal ? tpHighest : tpNormal);
    probe->SetPriority(c.Step);
    probe->Resume();
    // The bounded wait turns a worker that never starts into a failure, where get() alone would
    // block forever.
    ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(started.get(), c.System);
}

// The outer steps jump to -15 and 15, so the system value can't be computed from the step's place
// in the list. Name also becomes the test's suffix and must stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(SevenSteps, ThreadPriorityWin32,
    ::testing::Values(TPriorityCase{tpIdle, -15, "tpIdle"},
        TPriorityCase{tpLowest, -2, "tpLowest"},
        TPriorityCase{tpLower, -1, "tpLower"},
        TPriorityCase{tpNormal, 0, "tpNormal"},
        TPriorityCase{tpHigher, 1, "tpHigher"},
        TPriorityCase{tpHighest, 2, "tpHighest"},
        TPriorityCase{tpTimeCritical, 15, "tpTimeCritical"}),
    [](const ::testing::TestParamInfo<TPriorityCase>& Info) { return std::string(Info.param.Name); });

} // namespace
