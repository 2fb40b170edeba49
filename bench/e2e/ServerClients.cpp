#include "ServerClients.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The recorder asks for 10 ms fragments, the player for 5 ms of latency: both below what the
// program's stream has, so each makes the server change the sink's latency as it comes and goes.
pid_t Spawn(bool Recorder)
{
    const char* sink = std::getenv("PULSE_SINK");
    const std::string monitor = sink && *sink ? std::string(sink) + ".monitor" : "@DEFAULT_MONITOR@";
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the benchmark
    const int null = open("/dev/null", O_RDWR);
    const int zero = open("/dev/zero", O_RDONLY);
    dup2(Recorder ? null : zero, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (Recorder)
        execlp("parec", "parec", "--latency-msec=10", "-d", monitor.c_str(), "--client-name=e2e-recorder", nullptr);
    else
        execlp("pacat", "pacat", "--latency-msec=5", "--rate=44100", "--channels=1", "--format=s16le",
            "--client-name=e2e-player", nullptr);
    _exit(127);
}

void End(pid_t& Pid)
{
    if (Pid <= 0)
        return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
    Pid = 0;
}

} // namespace

TServerClients::TServerClients() : FThread([this] { Run(); }) {}

TServerClients::~TServerClients()
{
    {
        std::lock_guard lock(FMutex);
        FStop = true;
    }
    FWake.notify_one();
    FThread.join();
}

// Recorder on for 1.3 s of every 2.9 s, player on for 1.1 s of every 3.7 s, stepped every 100 ms.
void TServerClients::Run()
{
    pid_t recorder = 0, player = 0;
    std::unique_lock lock(FMutex);
    for (int step = 0; !FStop; ++step) {
        const bool recording = step % 29 < 13, playing = (step + 17) % 37 < 11;
        if (recording && recorder == 0) {
            recorder = Spawn(true);
            ++FAttached;
        }
        if (!recording)
            End(recorder);
        if (playing && player == 0) {
            player = Spawn(false);
            ++FAttached;
        }
        if (!playing)
            End(player);
        FWake.wait_for(lock, 100ms, [this] { return FStop; });
    }
    End(recorder);
    End(player);
}
