/*
 * Runs a private PulseAudio daemon as a child process and records what its null sink plays. The
 * constructor finds the program, writes its configuration into the temporary folder, forks, and
 * polls the socket until the daemon answers, exits or 10 s pass. The child's pid is the shared
 * state: it is positive only while there is a daemon to signal, and the other methods work through
 * it or through the socket path.
 */
#include "PrivatePulse.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

// Connects rather than looking for the socket's file, so it turns true only once something listens
// there.
bool Answers(const std::string& Socket)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Socket.c_str(), sizeof address.sun_path - 1);
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// Takes the first executable match in PATH order, skipping empty entries; an empty result means
// none was found.
std::string Installed(const char* Program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + Program;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

TPrivatePulse::TPrivatePulse()
{
    const std::string program = Installed("pulseaudio");
    if (program.empty()) {
        FWhy = "pulseaudio is not installed: the tests that need a sound server are skipped";
        return;
    }
    const std::string dir = FDir.Path().string();
    FSocket = dir + "/native";
    std::ofstream(FDir / "daemon.conf") << "default-sample-format = float32le\ndefault-sample-rate = 48000\n"
                                           "exit-idle-time = -1\nrealtime-scheduling = no\nhigh-priority = no\n";
    std::filesystem::create_directories(FDir / "home");
    const std::string sink = "module-null-sink sink_name=test rate=48000 channels=2 format=float32le norewinds=1";
    const std::string protocol = "module-native-protocol-unix socket=" + FSocket + " auth-anonymous=1";
    // Taken before the fork: the death signal covers only a parent that dies after prctl, so the
    // child compares pids to notice one already gone.
    const pid_t parent = getpid();
    FPid = fork();
    if (FPid == 0) {
        // A test process that dies (a crash, a sanitizer's abort, a time-out) takes its
        // daemon with it instead of leaving it running on the machine.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(126);
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("PULSE_CONFIG", (dir + "/daemon.conf").c_str(), 1);
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "w", stdout);
        // With -n no default script is loaded, only the two modules given here. Staying in the
        // foreground keeps the forked pid the daemon's own, which Kill and Stall rely on.
        execl(program.c_str(), "pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
              "--use-pid-file=no", "-L", sink.c_str(), "-L", protocol.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Answers(FSocket) && std::chrono::steady_clock::now() < deadline) {
        // A match means the child has exited and been reaped, so the pid is dropped before the
        // system can give it to another process.
        if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
            FPid = -1;
            FWhy = "the test's own PulseAudio daemon did not start";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!Answers(FSocket)) {
        Kill();
        FWhy = "the test's own PulseAudio daemon did not answer within 10 s";
        return;
    }
    setenv("PULSE_SERVER", ("unix:" + FSocket).c_str(), 1);
}

TPrivatePulse::~TPrivatePulse()
{
    Kill();
}

void TPrivatePulse::Kill()
{
    // Guards more than a second call: kill with -1 would signal every process this user may
    // signal.
    if (FPid <= 0)
        return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
}

void TPrivatePulse::Stall(std::chrono::milliseconds For) const
{
    kill(FPid, SIGSTOP);
    std::this_thread::sleep_for(For);
    kill(FPid, SIGCONT);
}

std::vector<float> TPrivatePulse::Record(std::promise<bool>& Started,
                                         const std::function<bool(const std::vector<float>&)>& Enough,
                                         double MaxSeconds) const
{
    constexpr std::size_t BlockSamples = 480 * 2; // 10 ms
    constexpr std::size_t TailBlocks = 20;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 2};
    pa_buffer_attr attr{};
    attr.maxlength = UINT32_MAX;
    // 10 ms is 480 frames of 8 bytes, 3840 bytes, the same as one block read below.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
    int error = 0;
    pa_simple* recorder = pa_simple_new(("unix:" + FSocket).c_str(), "cadentix-test", PA_STREAM_RECORD,
                                        "test.monitor", "monitor", &spec, nullptr, &attr, &error);
    // Set before the early return, so a caller waiting on the future is released on failure too. A
    // promise takes one value, so each recording needs a new one.
    Started.set_value(recorder != nullptr);
    if (!recorder)
        return {};
    std::vector<float> samples;
    const auto most = static_cast<std::size_t>(MaxSeconds * 48000) * 2;
    std::size_t tail = 0;
    while (samples.size() < most && tail < TailBlocks) {
        samples.resize(samples.size() + BlockSamples);
        if (pa_simple_read(recorder, samples.data() + samples.size() - BlockSamples, BlockSamples * sizeof(float),
                           &error) != 0) {
            samples.clear();
            break;
        }
        // Enough is not asked again once satisfied. The block that satisfied it counts as the
        // first of the 20, so 19 more follow unless the limit comes first.
        if (tail > 0 || Enough(samples))
            ++tail;
    }
    pa_simple_free(recorder);
    return samples;
}
