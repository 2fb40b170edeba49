/*
 * Launches the player as a separate process while a recorder tapes the sink's monitor, and
 * measures from the tape when its clicks were heard. Launch runs one player for a fixed time and
 * collects the lines it writes to stderr, stamped with their arrival. Starts repeats short
 * launches and sums up the delay to the first sound; WithoutServer starts the player with no sound
 * server at its address and lets one appear during the run. Launches, messages and clicks are all
 * placed on the same monotonic clock, so they can be compared directly.
 */
#include "ProgramStarts.h"

#include "MonitorRecorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int Rate = 48000;
constexpr int Channels = 2;
constexpr std::int64_t BeatFrames = Rate / 2; // 120 BPM

void SleepUntil(TMonoNs Moment)
{
    // Takes the nanoseconds as steady_clock's own count, so MonoNow must share its epoch. A moment
    // already past returns at once.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(Moment)));
}

double SecondsAfter(TMonoNs Moment, TMonoNs Origin)
{
    return static_cast<double>(Moment - Origin) / 1e9;
}

// This process's environment with Changes made: "NAME=VALUE" sets, "-NAME" removes.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& Changes)
{
    std::vector<std::string> environment;
    // The "=" is part of the comparison, so a change to one name leaves a longer name that begins
    // with it alone.
    auto named = [](const std::string& Entry, const std::string& Name) { return Entry.rfind(Name + "=", 0) == 0; };
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        const bool changed = std::any_of(Changes.begin(), Changes.end(), [&](const std::string& Change) {
            return named(line, Change[0] == '-' ? Change.substr(1) : Change.substr(0, Change.find('=')));
        });
        if (!changed)
            environment.push_back(line);
    }
    for (const std::string& change : Changes)
        if (change[0] != '-')
            environment.push_back(change);
    return environment;
}

// The pointers borrow the strings' buffers, so Strings must outlive them and stay unchanged. The
// closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& Strings)
{
    std::vector<char*> pointers;
    for (std::string& s : Strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The recording's onsets heard in [From, To).
std::vector<TMonoNs> HeardBetween(const TRecording& Tape, const std::vector<TOnsetFinder::TOnset>& Onsets, TMonoNs From,
                                  TMonoNs To)
{
    std::vector<TMonoNs> heard;
    for (const TOnsetFinder::TOnset& onset : Onsets) {
        const TMonoNs at = Tape.FrameTime(onset.Frame);
        // Half-open, so a click on the border between two neighbouring spans is counted once.
        if (at >= From && at < To)
            heard.push_back(at);
    }
    return heard;
}

} // namespace

TProgramStarts::TProgramStarts(std::filesystem::path Player, const std::filesystem::path& SoundDir)
    : FPlayer(std::move(Player)), FSoundDir(SoundDir),
      FFinder({SoundDir / "Sound1.wav", SoundDir / "Sound2.wav", SoundDir / "Sound3.wav", SoundDir / "Sound4.wav"})
{
}

// Runs the player for Seconds, calling During, if given, on this thread Moment seconds after the
// launch. Both times count from the launch, so a slow During does not lengthen the run unless it
// passes the end. An empty result means that the pipe could not be made.
TProgramStarts::TStart TProgramStarts::Launch(const std::vector<std::string>& Args, const std::vector<std::string>& Environment,
                                              double Seconds, double Moment, const std::function<void()>& During) const
{
    std::vector<std::string> args{FPlayer.string()};
    args.insert(args.end(), Args.begin(), Args.end());
    std::vector<std::string> environment = EnvironmentWith(Environment);
    // Prepared before the fork: other threads, such as the recorder's, may be running, and between
    // fork and exec the child should do no more than plain system calls.
    std::vector<char*> argv = Pointers(args), envp = Pointers(environment);
    int said[2];
    // Close-on-exec drops the player's own copies of both ends; the duplicate made on its stderr
    // stays open.
    if (pipe2(said, O_CLOEXEC) != 0)
        return {};
    TStart start;
    start.Launched = MonoNow();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the benchmark
        // It looks for the sounds in its working folder first (a player without Qt knows no other).
        if (chdir(FSoundDir.c_str()) != 0)
            _exit(127);
        dup2(said[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // _exit, not exit, so that the child does not flush stdio buffers or run exit handlers
        // copied from the benchmark.
        _exit(127);
    }
    // With the write end still open here, the reader would never see the end of the pipe and the
    // join below would hang.
    close(said[1]);
    std::thread reader([&] {
        FILE* in = fdopen(said[0], "r");
        char line[1024];
        // A line longer than the buffer arrives in pieces, each noted as an entry of its own.
        while (std::fgets(line, sizeof line, in)) {
            line[std::strcspn(line, "\n")] = 0;
            start.Said.emplace_back(MonoNow(), line);
        }
        std::fclose(in);
    });
    if (During) {
        SleepUntil(start.Launched + static_cast<TMonoNs>(Moment * 1e9));
        During();
    }
    SleepUntil(start.Launched + static_cast<TMonoNs>(Seconds * 1e9));
    // After a failed fork pid is -1, and kill(-1) would signal every process this user may signal.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // The reader fills start.Said, so start may be returned only once it has ended, which the
    // player's exit brings about by closing the pipe.
    reader.join();
    return start;
}

void TProgramStarts::Starts(int Count) const
{
    constexpr double Given = 1.2;
    // Room for each launch with 0.1 s to spare, plus 5 s: 10 launches give 18 s, or 864000 frames.
    const auto tape = std::make_shared<TRecording>(Rate, Channels, 0, static_cast<std::int64_t>((Count * (Given + 0.1) + 5) * Rate));
    std::vector<TStart> starts;
    {
        TMonitorRecorder recorder(tape);
        // Lets the recording get under way before the first launch.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int i = 0; i < Count; ++i)
            starts.push_back(Launch({"120", "1", "0"}, {}, Given));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Stop comes before the tape is read: it ends the writing thread and sets the clock that
        // turns frames into times.
        recorder.Stop();
    }
    const std::vector<TOnsetFinder::TOnset> onsets = FFinder.Find(tape->Samples.data(), tape->Frames.load(), tape->Channels);
    std::vector<double> soon;
    std::map<std::string, int> said;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // A click belongs to the launch it follows, up to the next launch, so a late sound is not
        // credited to the next player.
        const TMonoNs next = i + 1 < starts.size() ? starts[i + 1].Launched : MonoNow();
        const std::vector<TMonoNs> heard = HeardBetween(*tape, onsets, starts[i].Launched, next);
        if (!heard.empty() && heard.front() - starts[i].Launched <= 1'000'000'000)
            soon.push_back(static_cast<double>(heard.front() - starts[i].Launched) / 1e6);
        for (const auto& [at, line] : starts[i].Said)
            ++said[line];
    }
    // Sorted for the minimum, median and maximum; with an even number the upper of the two middle
    // values is printed, such as the third of four.
    std::sort(soon.begin(), soon.end());
    std::printf("starts: sound within 1 s of the launch in %zu of %d", soon.size(), Count);
    if (!soon.empty())
        std::printf("; the first sound %.0f / %.0f / %.0f ms after it (min / median / max)", soon.front(),
                    soon[soon.size() / 2], soon.back());
    std::printf("; %s\n", said.empty() ? "nothing said" : "said:");
    for (const auto& [line, times] : said)
        std::printf("  %d x %s\n", times, line.c_str());
    std::fflush(stdout);
}

void TProgramStarts::WithoutServer() const
{
    const char* server = std::getenv("PULSE_SERVER");
    if (!server || std::strncmp(server, "unix:", 5) != 0) {
        std::printf("without a server: skipped, PULSE_SERVER names no unix socket to answer at (capture.sh run sets it)\n");
        return;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "cadentix-e2e-XXXXXX").string();
    // mkdtemp writes the real name over the Xs in place, so dir names the new folder from here on.
    if (!mkdtemp(dir.data()))
        return;
    const std::filesystem::path address = std::filesystem::path(dir) / "native";
    const auto tape = std::make_shared<TRecording>(Rate, Channels, 0, 20 * Rate);
    TStart start;
    TMonoNs answering = 0;
    {
        // The recorder connects with the benchmark's own PULSE_SERVER; the change below reaches
        // the player's environment alone.
        TMonitorRecorder recorder(tape);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // No sound card either: the player's fallback finds no device.
        start = Launch({"120", "1", "12"}, {"PULSE_SERVER=unix:" + address.string(), "-ALSA_CONFIG_PATH"}, 16.5, 4.0, [&] {
            // Until now nothing existed at the player's address. The link leads to the real
            // server's socket, whose path follows the five characters of "unix:".
            std::filesystem::create_symlink(server + 5, address);
            answering = MonoNow();
        });
        recorder.Stop();
    }
    // Removes the link itself, not the socket it points to.
    std::filesystem::remove_all(dir);
    std::printf("without a server: the server answers at the player's address from +%.2f s\n",
                SecondsAfter(answering, start.Launched));
    for (const auto& [at, line] : start.Said)
        std::printf("  +%.2f s said: %s\n", SecondsAfter(at, start.Launched), line.c_str());
    const std::vector<TOnsetFinder::TOnset> onsets = FFinder.Find(tape->Samples.data(), tape->Frames.load(), tape->Channels);
    const std::vector<TMonoNs> before = HeardBetween(*tape, onsets, start.Launched, answering);
    const std::vector<TMonoNs> after = HeardBetween(*tape, onsets, answering, MonoNow());
    std::printf("  heard: %zu clicks before the server answered", before.size());
    if (after.empty()) {
        std::printf(", none after it\n");
        return;
    }
    // The recording's own frames between the clicks, against the beat's.
    std::vector<std::int64_t> frames;
    for (const auto& onset : onsets)
        if (tape->FrameTime(onset.Frame) >= answering)
            frames.push_back(onset.Frame);
    std::int64_t worst = 0, missing = 0;
    for (std::size_t j = 1; j < frames.size(); ++j) {
        const std::int64_t gap = frames[j] - frames[j - 1];
        // The gap in whole beats: 48010 frames round to 2, so one click is missing and the
        // interval is 10 frames off. The minimum of 1 keeps a gap under half a beat from counting
        // as -1 missing; 10000 frames are then 14000 off.
        const std::int64_t beats = std::max<std::int64_t>(1, std::llround(static_cast<double>(gap) / BeatFrames));
        missing += beats - 1;
        worst = std::max(worst, std::abs(gap - beats * BeatFrames));
    }
    std::printf(", %zu after it from +%.2f s, %lld missing between them, every interval within %lld frames of %lld\n",
                after.size(), SecondsAfter(after.front(), start.Launched), static_cast<long long>(missing),
                static_cast<long long>(worst), static_cast<long long>(BeatFrames));
    std::fflush(stdout);
}
