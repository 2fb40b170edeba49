// The worker's system priority, read back from /proc: set at once, also while the worker is parked,
// and given back after a lower step even to a user without the right to raise priorities. Whoever
// runs the tests (root, an ordinary user, under `nice -n 19`), each case expects what this runner
// can have: the steps count from the nice value the process runs at, and nothing goes below -20
// or above 19.

#include "TimerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TScheduling {
    int Policy = SCHED_OTHER;
    int Nice = 0;
    bool operator==(const TScheduling&) const = default;
};

void PrintTo(const TScheduling& s, std::ostream* Out)
{
    *Out << (s.Policy == SCHED_IDLE ? "SCHED_IDLE" : s.Policy == SCHED_FIFO ? "SCHED_FIFO" : s.Policy == SCHED_RR ? "SCHED_RR" : "SCHED_OTHER") << " nice "
         << s.Nice;
}

// Nice value and policy of every thread of this process, by thread id, but for QtDBus's own thread,
// which starts with the first request to rtkit.
std::map<int, TScheduling> ThreadScheduling()
{
    std::map<int, TScheduling> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        if (name == "QDBusConnection")
            continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), {});
        if (stat.empty())
            continue; // the thread has just ended
        // Fields after the command name, which ends with the last ')'; nice is field 19, the
        // policy field 41.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> fields{std::istream_iterator<std::string>(rest), {}};
        threads[std::stoi(entry.path().filename())] = {std::stoi(fields[41 - 3]), std::stoi(fields[19 - 3])};
    }
    return threads;
}

// The threads there are before a timer is made. A thread started and joined first brings up
// any helper thread the runtime starts with the process's second thread (ThreadSanitizer's),
// so that the worker is the only thread added afterwards.
std::set<int> ThreadIds()
{
    std::thread([] {}).join();
    std::set<int> ids;
    for (const auto& [tid, scheduling] : ThreadScheduling())
        ids.insert(tid);
    return ids;
}

// The scheduling of the one thread that is not among Before: the worker, and its id. A worker that
// has just moved to a fresh thread may leave the old one ending for a moment.
TScheduling WorkerScheduling(const std::set<int>& Before, int* Tid = nullptr)
{
    for (int attempt = 0;; ++attempt) {
        std::vector<std::pair<int, TScheduling>> added;
        for (const auto& [tid, scheduling] : ThreadScheduling())
            if (!Before.contains(tid))
                added.emplace_back(tid, scheduling);
        if (added.size() == 1 || attempt == 200) {
            if (Tid)
                *Tid = added.empty() ? 0 : added.front().first;
            return added.empty() ? TScheduling{-1, 0} : added.front().second;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int Nice(int Value)
{
    return std::clamp(Value, -20, 19);
}

TEST(ThreadPriority, WrittenWhileParkedAppliesToTheWorkerAtOnce)
{
    TTimerHarness harness;
    const std::set<int> before = ThreadIds();
    std::unique_ptr<TSuperTimer> timer(harness.NewTimer());
    const int base = getpriority(PRIO_PROCESS, 0);

    timer->SetThreadPriority(tpLowest);
    EXPECT_EQ(WorkerScheduling(before), (TScheduling{SCHED_OTHER, Nice(base + 10)}));
    timer->SetThreadPriority(tpIdle);
    EXPECT_EQ(WorkerScheduling(before).Policy, SCHED_IDLE);

    // The body sets the stored priority again as it starts.
    timer->SetInterval(100);
    timer->SetEnabled(true);
    harness.AdvanceBy(100);
    EXPECT_EQ(WorkerScheduling(before).Policy, SCHED_IDLE);
}

// A runner that may raise priorities (root with CAP_SYS_NICE, or an RLIMIT_NICE allowance).
bool MayRaiseBy10()
{
    const int base = getpriority(PRIO_PROCESS, 0);
    bool allowed = false;
    std::thread([&] { allowed = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Nice(base - 10)) == 0; }).join();
    return allowed && base > -20;
}

// A runner that may use real-time scheduling (CAP_SYS_NICE or RLIMIT_RTPRIO).
bool MayUseRealTime()
{
    bool allowed = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }).join();
    return allowed;
}

TEST(ThreadPriority, RaisedStepsWhereTheRunnerMayRaise)
{
    if (!MayRaiseBy10())
        GTEST_SKIP() << "this runner may not raise a thread's priority (no CAP_SYS_NICE, no RLIMIT_NICE allowance): "
                        "what the program does without the right is tested as nobody below";
    TTimerHarness harness;
    const std::set<int> before = ThreadIds();
    std::unique_ptr<TSuperTimer> timer(harness.NewTimer());
    const int base = getpriority(PRIO_PROCESS, 0);
    timer->SetThreadPriority(tpHighest);
    if (MayUseRealTime())
        EXPECT_EQ(WorkerScheduling(before).Policy, SCHED_FIFO);
    else
        EXPECT_EQ(WorkerScheduling(before), (TScheduling{SCHED_OTHER, Nice(base - 10)}));
    timer->SetThreadPriority(tpLowest);
    timer->SetThreadPriority(tpHigher);
    EXPECT_EQ(WorkerScheduling(before), (TScheduling{SCHED_OTHER, Nice(base - 5)}));
}

// What a child process without any right to raise priorities saw: the worker's scheduling and id
// after each step, the GUI thread's nice value meanwhile (the child's main thread, whose id is the
// child's pid), the ticks that came, and what it said on standard error.
struct TUnprivileged {
    std::vector<TScheduling> Steps;
    std::vector<int> WorkerTids;
    std::vector<int> GuiNice;
    std::vector<std::uint32_t> Ticks;
    std::string Said;
    int Base = 0;
    int Pid = 0;
};

std::string ReadAll(int Fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(Fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(Fd);
    return text;
}

// Runs the steps in a child process that has dropped every right to raise priorities (as root it
// becomes nobody; RLIMIT_NICE and RLIMIT_RTPRIO go to 0), on a timer that ticks every 100 ms of
// the fake clock, 250 ms between steps. Its system bus is the one at BusAddress, else none.
TUnprivileged RunUnprivileged(const std::vector<TThreadPriority>& Steps, const std::string& BusAddress = {})
{
    int results[2], said[2];
    if (pipe(results) != 0 || pipe(said) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(results[0]);
        close(said[0]);
        dup2(said[1], STDERR_FILENO);
        if (!BusAddress.empty())
            setenv("DBUS_SYSTEM_BUS_ADDRESS", BusAddress.c_str(), 1);
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NICE, &none) != 0 || setrlimit(RLIMIT_RTPRIO, &none) != 0)
            _exit(90);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(91);
        std::ostringstream out;
        out << getpriority(PRIO_PROCESS, 0) << '\n';
        {
            TTimerHarness harness(10'000);
            const std::set<int> before = ThreadIds();
            std::unique_ptr<TSuperTimer> timer(harness.NewTimer());
            std::vector<std::uint32_t> ticks;
            timer->OnTimer = [&](TObject*) { ticks.push_back(harness.Now()); };
            timer->SetThreadPriority(tpNormal); // the worker's body starts at a step it can have
            timer->SetInterval(100);
            timer->SetEnabled(true);
            for (TThreadPriority step : Steps) {
                timer->SetThreadPriority(step);
                harness.AdvanceBy(250);
                int tid = 0;
                const TScheduling s = WorkerScheduling(before, &tid);
                out << s.Policy << ' ' << s.Nice << ' ' << tid << ' ' << getpriority(PRIO_PROCESS, 0) << '\n';
            }
            out << "ticks";
            for (std::uint32_t tick : ticks)
                out << ' ' << tick;
            out << '\n';
        }
        const std::string text = out.str();
        const bool written = write(results[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(written ? 0 : 92);
    }
    close(results[1]);
    close(said[1]);
    std::istringstream in(ReadAll(results[0]));
    TUnprivileged seen;
    seen.Pid = child;
    seen.Said = ReadAll(said[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    in >> seen.Base;
    for (std::size_t i = 0; i < Steps.size(); ++i) {
        TScheduling s;
        int tid = 0, guiNice = 0;
        in >> s.Policy >> s.Nice >> tid >> guiNice;
        seen.Steps.push_back(s);
        seen.WorkerTids.push_back(tid);
        seen.GuiNice.push_back(guiNice);
    }
    std::string word;
    in >> word;
    for (std::uint32_t tick; in >> tick;)
        seen.Ticks.push_back(tick);
    return seen;
}

TEST(ThreadPriority, AnOrdinaryUserGetsBackEveryStepTheProcessCouldGiveAtStartUp)
{
    const TUnprivileged seen = RunUnprivileged({tpLowest, tpHighest, tpIdle, tpNormal, tpLower, tpHigher});
    const int base = seen.Base;
    EXPECT_EQ(seen.Steps, (std::vector<TScheduling>{
                              {SCHED_OTHER, Nice(base + 10)},
                              {SCHED_OTHER, base}, // neither real time nor a lower nice value
                              {SCHED_IDLE, Nice(base)},
                              {SCHED_OTHER, base},
                              {SCHED_OTHER, Nice(base + 5)},
                              {SCHED_OTHER, base},
                          }));
    // The worker moved to fresh threads while the timer ran: not a tick lost, moved or doubled.
    std::vector<std::uint32_t> every100;
    for (std::uint32_t at = 10'100; at <= 10'000 + 6 * 250; at += 100)
        every100.push_back(at);
    EXPECT_EQ(seen.Ticks, every100);
    EXPECT_EQ(seen.GuiNice, std::vector<int>(seen.Steps.size(), base));
    // The raised steps cannot be had at all, for the worker nor for the GUI thread that runs its
    // ticks: said once each, on the first of them.
    EXPECT_EQ(seen.Said, "cadentix: the timer thread's priority tpHighest asks for real-time scheduling (needs RLIMIT_RTPRIO, "
                         "CAP_SYS_NICE or rtkit); the system grants nice " + std::to_string(base) + ".\n"
                         "cadentix: the window's thread asks for nice " + std::to_string(Nice(base - 10)) + " while the timer "
                         "plays (needs CAP_SYS_NICE, an RLIMIT_NICE allowance or rtkit); the system grants nice "
                         + std::to_string(base) + ".\n");
}

// The slice of a thread's ordinary schedule in ns, as Linux 6.12 and later report it (0 before).
std::uint64_t SliceOf(int Tid)
{
    struct {
        std::uint32_t Size, Policy;
        std::uint64_t Flags;
        std::int32_t Nice;
        std::uint32_t Priority;
        std::uint64_t Runtime, Deadline, Period;
    } attr{};
    return syscall(SYS_sched_getattr, Tid, &attr, sizeof attr, 0) == 0 ? attr.Runtime : 0;
}

TEST(ThreadPriority, TheGuiThreadIsRaisedWhileATimerOfRaisedPriorityRuns)
{
    if (!MayRaiseBy10())
        GTEST_SKIP() << "this runner may not raise a thread's priority: what the program does without the right is "
                        "tested as nobody below";
    TTimerHarness harness;
    std::unique_ptr<TSuperTimer> timer(harness.NewTimer());
    const int base = getpriority(PRIO_PROCESS, 0);
    const std::uint64_t slice = SliceOf(gettid());
    timer->SetThreadPriority(tpHighest);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base) << "raised before the timer runs";
    timer->SetInterval(100);
    timer->SetEnabled(true);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), Nice(base - 10));
    if (slice != 0) {
        EXPECT_EQ(SliceOf(gettid()), 100'000u) << "the shortest slice, to be first when it wakes";
    }
    timer->SetThreadPriority(tpHigher);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), Nice(base - 5));
    timer->SetThreadPriority(tpNormal);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);
    timer->SetThreadPriority(tpHighest);
    timer->SetEnabled(false);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);
    EXPECT_EQ(SliceOf(gettid()), slice);
}

// A program's output, read as it comes.
class TChild {
public:
    explicit TChild(std::vector<std::string> Args)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        FPid = fork();
        if (FPid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& arg : Args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        FOut = fdopen(out[0], "r");
    }
    ~TChild()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
        if (FOut)
            fclose(FOut);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // The next line without its line break; empty at the end.
    std::string Line()
    {
        char buffer[1024];
        if (!FOut || !fgets(buffer, sizeof buffer, FOut))
            return {};
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    // Ends the program, then the rest of its output.
    std::vector<std::string> Rest()
    {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
        FPid = 0;
        std::vector<std::string> lines;
        for (std::string line; !(line = Line()).empty();)
            lines.push_back(line);
        return lines;
    }

private:
    pid_t FPid = 0;
    FILE* FOut = nullptr;
};

std::string ProgramOnPath(const std::string& Name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (access((folder + "/" + Name).c_str(), X_OK) == 0)
            return folder + "/" + Name;
    return {};
}

// A bus of the test's own, open to every user, with the fake rtkit on it.
class TPrivateRealtimeKit {
public:
    TPrivateRealtimeKit()
    {
        const std::string daemon = ProgramOnPath("dbus-daemon");
        if (daemon.empty())
            return;
        char folder[] = "/tmp/cadentix-rtkit-XXXXXX";
        if (!mkdtemp(folder))
            return;
        FFolder = folder;
        chmod(folder, 0755); // the child that asks runs as nobody
        std::ofstream(FFolder / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><listen>unix:path=" << (FFolder / "bus").string() << "</listen><auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/></policy></busconfig>\n";
        FBus = std::make_unique<TChild>(std::vector<std::string>{daemon, "--nofork", "--print-address=1",
            "--config-file=" + (FFolder / "bus.conf").string()});
        Address = FBus->Line();
        if (Address.empty())
            return;
        FKit = std::make_unique<TChild>(std::vector<std::string>{CADENTIX_FAKE_RTKIT, Address});
        Ready = FKit->Line() == "ready";
    }
    ~TPrivateRealtimeKit()
    {
        FKit.reset();
        FBus.reset();
        if (!FFolder.empty())
            std::filesystem::remove_all(FFolder);
    }

    // What it was asked, once the asking is over.
    std::vector<std::string> Requests() { return FKit->Rest(); }

    std::string Address;
    bool Ready = false;

private:
    std::filesystem::path FFolder;
    std::unique_ptr<TChild> FBus;
    std::unique_ptr<TChild> FKit;
};

TEST(ThreadPriority, RtkitIsAskedForWhatTheSystemRefusesAndWhatItGrantsIsKept)
{
    TPrivateRealtimeKit rtkit;
    if (ProgramOnPath("dbus-daemon").empty())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon): rtkit is not tested";
    ASSERT_TRUE(rtkit.Ready) << "the private bus or the fake rtkit did not start";
    const TUnprivileged seen = RunUnprivileged({tpHighest, tpLowest, tpHighest}, rtkit.Address);
    // The worker's body, starting as the first step is set, may ask once more for the same step.
    std::vector<std::string> asked = rtkit.Requests();
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    const int base = seen.Base;
    // The fake grants what its runner may set on another user's thread: everything, as root.
    const bool granting = geteuid() == 0;
    const std::string answer = granting ? " granted" : " refused";
    const std::string worker = std::to_string(seen.WorkerTids.front());
    const std::string gui = std::to_string(seen.Pid);
    if (granting) {
        // Real time, and the GUI thread's raise, asked afresh each time the step is raised again.
        const std::string raise = "nice " + gui + " " + std::to_string(Nice(base - 10)) + answer;
        EXPECT_EQ(asked, (std::vector<std::string>{"realtime " + worker + " 1" + answer, raise, "realtime " + worker + " 1" + answer, raise}));
        EXPECT_EQ(seen.WorkerTids, std::vector<int>(3, seen.WorkerTids.front())) << "the worker stays on its thread";
        // A real-time thread keeps the nice value it had, which only counts once it is lowered again.
        EXPECT_EQ(seen.Steps, (std::vector<TScheduling>{{SCHED_RR, base}, {SCHED_OTHER, Nice(base + 10)}, {SCHED_RR, Nice(base + 10)}}));
        EXPECT_EQ(seen.GuiNice, (std::vector<int>{Nice(base - 10), base, Nice(base - 10)}));
        EXPECT_EQ(seen.Said, "");
    } else {
        // Refused once, not asked again: real time, then the worker's nice value in its stead.
        EXPECT_EQ(asked, (std::vector<std::string>{"realtime " + worker + " 1" + answer, "nice " + worker + " "
            + std::to_string(Nice(base - 10)) + answer}));
        EXPECT_EQ(seen.Steps, (std::vector<TScheduling>{{SCHED_OTHER, base}, {SCHED_OTHER, Nice(base + 10)}, {SCHED_OTHER, base}}));
        EXPECT_EQ(seen.GuiNice, std::vector<int>(3, base));
        EXPECT_NE(seen.Said, "");
    }
    EXPECT_EQ(seen.Ticks.size(), 7u);
}

} // namespace
