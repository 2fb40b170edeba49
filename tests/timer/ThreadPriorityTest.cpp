// The worker's system priority, read back from /proc: set at once, also while the worker is parked.

#include "TimerHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <sched.h>
#include <sys/resource.h>

namespace {

struct TScheduling {
    int Nice;
    int Policy;
};

// Nice value and policy of every thread of this process, by thread id.
std::map<int, TScheduling> ThreadScheduling()
{
    std::map<int, TScheduling> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), {});
        // Fields after the command name, which ends with the last ')'; nice is field 19, the
        // policy field 41.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
        threads[std::stoi(entry.path().filename())] = {std::stoi(fields[19 - 3]), std::stoi(fields[41 - 3])};
    }
    return threads;
}

int CountThreads(int Nice, int Policy)
{
    int count = 0;
    for (const auto& [tid, scheduling] : ThreadScheduling())
        count += scheduling.Nice == Nice && scheduling.Policy == Policy;
    return count;
}

TEST(ThreadPriority, WrittenWhileParkedAppliesToTheWorkerAtOnce)
{
    TTimerHarness harness;
    std::unique_ptr<TSuperTimer> timer(harness.NewTimer());
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_LE(base, 9) << "the process runs too low to lower a thread by 10";
    ASSERT_EQ(CountThreads(base + 10, SCHED_OTHER), 0);

    timer->SetThreadPriority(tpLowest);
    EXPECT_EQ(CountThreads(base + 10, SCHED_OTHER), 1);

    timer->SetThreadPriority(tpIdle);
    EXPECT_EQ(CountThreads(base + 10, SCHED_IDLE), 1);

    // The body sets the stored priority again as it starts.
    timer->SetInterval(100);
    timer->SetEnabled(true);
    harness.AdvanceBy(100);
    EXPECT_EQ(CountThreads(base + 10, SCHED_IDLE), 1);
}

} // namespace
