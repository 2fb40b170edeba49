// End-to-end click timing: the program's engine path from Timer1's worker to the frames an output
// plays, measured on the audio. See README.md ("End-to-end timing benchmark") for what it prints.
// Usage: e2e_bench --help

#include "E2eFigures.h"
#include "E2eRun.h"
#ifdef CADENTIX_E2E_CAPTURE
#include "ProgramStarts.h"
#endif

#include "Application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#ifndef CADENTIX_SOUND_DIR
#error "CADENTIX_SOUND_DIR names the folder of the default sounds"
#endif
#ifndef CADENTIX_CLICK_TRACK
#error "CADENTIX_CLICK_TRACK names the click-track player"
#endif

namespace {

const char* const Usage =
    "usage: e2e_bench [--short] [--seconds S] [--clicks N] [--block FRAMES] [--only NAME] [--condition NAME]\n"
    "                 [--csv DIR] [--device] [--capture] [--again] [--stops S,...] [--nice-output]\n"
    "                 [--stopped-only] [--starts N]\n"
    "  --short         15 s per run instead of two minutes (or 3000 clicks)\n"
    "  --seconds S     S seconds per run\n"
    "  --clicks N      a run ends after N clicks at most (3000), or its seconds\n"
    "  --block FRAMES  the recording output's block (128)\n"
    "  --only NAME     only the scenarios whose name contains NAME\n"
    "  --condition C   only condition C: idle, gui-busy, cores-busy or clients (with --device or --capture)\n"
    "  --csv DIR       each run's ticks and onsets to DIR/<scenario>-<condition>.csv\n"
    "  --device        play into the program's own output (CADENTIX_AUDIO) for an outside recorder\n"
    "  --capture       play into the program's own output and record the sound server's sink monitor\n"
    "  --again         with --device or --capture: play each run twice, 4 s apart (the second plays with\n"
    "                  the margin the output took from the first)\n"
    "  --stops S,...   with --capture: play 3 s (or --seconds), then again after each stop of S seconds,\n"
    "                  one recording throughout; a line per play on its first click (default 120 BPM idle)\n"
    "  --starts N      under capture.sh run: N starts in a row of the click-track player, each heard how soon,\n"
    "                  then one where no server answers until 4 s in (what it says, and the clicks after)\n"
    "  --nice-output   the recording output's thread keeps ordinary scheduling\n"
    "  --stopped-only  measure only the CPU use while stopped\n";

// These names are printed in the rows, matched against --condition and built into the CSV file
// names, so renaming one changes all three. They must also agree with the usage text.
const char* ConditionName(TCondition Condition)
{
    switch (Condition) {
    case TCondition::Idle:
        return "idle";
    case TCondition::BusyGui:
        return "gui-busy";
    case TCondition::LoadedCores:
        return "cores-busy";
    case TCondition::Clients:
        return "clients";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

// "1,4,10,60" as seconds.
std::vector<double> Seconds(const char* List)
{
    std::vector<double> seconds;
    for (const char* at = List; *at;) {
        char* end = nullptr;
        seconds.push_back(std::strtod(at, &end));
        // strtod leaves end at the first character it did not use. A comma there leads on to the
        // next number, and anything else ends the list: "1,4x,10" gives 1 and 4. Text that is no
        // number adds a 0, and an empty list gives no stops.
        at = *end == ',' ? end + 1 : end + std::strlen(end);
    }
    return seconds;
}

// Fixed to 48 kHz, where 48 frames last 1000 microseconds, so one frame is about 20.8. It does not
// look at the recording's own rate.
double Us(double Frames)
{
    return Frames * 1000.0 / 48.0;
}

void PrintHeader()
{
    // The widths and separators follow the format string in Print; a column changed in one has to
    // change in the other.
    std::printf("%-16s %-10s %4s %5s %5s | %-22s %-22s | %9s | %-17s | %-19s %11s | %-18s | %-19s %5s | %-15s | %s\n", "scenario",
        "condition", "ms", "ticks", "click", "IOI err frames p50/99/max", "(us p50/p99/max)", "drift us", "latency ms p50/max",
        "firing late us 50/99/max", "moved (held)", "hand-over us 50/99/max", "placement fr 50/99/max", "late", "share timer/place",
        "CPU s/s all (worker)");
}

// Writes one table row for a run. The fixed columns come first, and the details that only some
// conditions or outputs have are appended after them, so the columns stay aligned under the
// header.
void Print(const TScenario& Scenario, TCondition Condition, const TRunResult& Run, const TE2eFigures& F)
{
    // Intervals between onsets appear twice, in frames and converted by Us, while the other
    // figures are printed in the units they arrive in.
    std::printf("%-16s %-10s %4u %5d %5d | %6.0f %6.0f %7.0f   | %6.1f %6.1f %7.1f | %9.1f | %7.2f %8.2f | %6.0f %6.0f %6.0f %3d/%-3d(%d/%d) | "
                "%5.0f %6.0f %6.0f | %+5.1f %5.0f %6.0f %5d | %5.0f / %5.0f   | %.4f (%.4f)",
        Scenario.Name.c_str(), ConditionName(Condition), Run.Interval, F.Ticks, F.Clicks, F.IoiFrames.P50, F.IoiFrames.P99, F.IoiFrames.Max,
        Us(F.IoiFrames.P50), Us(F.IoiFrames.P99), Us(F.IoiFrames.Max), F.DriftUs, F.LatencyMs.P50, F.LatencyMs.Max,
        F.LatenessUs.P50, F.LatenessUs.P99, F.LatenessUs.Max, F.Moved, F.MovedMaxMs, F.Held, F.HeldMaxMs, F.HandOverUs.P50, F.HandOverUs.P99,
        F.HandOverUs.Max, F.PlacementMedian, F.PlacementFrames.P99, F.PlacementFrames.Max, F.LateRequests, F.TimerShare.Max,
        F.PlacementShare.Max, Run.CpuPerSecond, Run.WorkerPerSecond);
    if (Condition == TCondition::BusyGui)
        std::printf(" stalls %d (%.3f s/s)", Run.Stalls, Run.StallPerSecond);
    if (Condition == TCondition::LoadedCores)
        std::printf(" hogs %d", Run.Hogs);
    if (Condition == TCondition::Clients)
        std::printf(" clients attached %d", Run.ClientsAttached);
    if (!Run.OutputDetails.empty())
        std::printf(" output %s, %s", Run.OutputName.c_str(), Run.OutputDetails.c_str());
    // A positive NsPerFrame means the recording has its own measured clock, so the clock errors
    // are shown. Otherwise the output is named only when it did not get real-time scheduling, with
    // its delay turned from nanoseconds into milliseconds.
    if (Run.Recording->NsPerFrame > 0)
        std::printf("; sink clock %+.1f ppm, ms clock %+.1f ppm", Run.Recording->ClockPpm(), Run.ClockPpm);
    else if (!Run.OutputRealTime)
        std::printf(" output %s (not real-time) delay %.2f ms", Run.OutputName.c_str(), static_cast<double>(Run.Delay) / 1e6);
    // Pairing trouble and underruns are mentioned only when at least one of them is not zero, so
    // an ordinary row stays short.
    if (F.Unpaired || F.BadMatches || F.Underruns)
        std::printf(" unpaired %d badmatch %d underruns %lld", F.Unpaired, F.BadMatches, static_cast<long long>(F.Underruns));
    std::printf("\n");
    // Flushed per row so that a long benchmark shows its progress even when the output goes to a
    // pipe or file.
    std::fflush(stdout);
}

// The first click of each play of a run with stops: present, whole, and its interval to the second.
void PrintStops(const std::vector<TRunResult>& Runs)
{
    for (std::size_t k = 0; k < Runs.size(); ++k) {
        const TRunResult& run = Runs[k];
        const TE2eFigures f = TE2eFigures::Of(run);
        const TE2eFigures::TFirstClick& first = f.First;
        // The first play has no stop before it. For later ones the real pause is printed, from the
        // previous play's stop to this press, which can differ from the seconds asked for.
        if (k == 0)
            std::printf("first play   ");
        else
            std::printf("stop %5.1f s ", static_cast<double>(run.Pressed - Runs[k - 1].Stopped) / 1e9);
        if (!first.Present) {
            std::printf("| first click missing (%d of %d clicks paired)\n", f.Clicks, f.Ticks);
            continue;
        }
        // A first click counts as whole only when there are other clicks of the same sound to
        // compare with, no frame differs from them, and its peak is within 0.1 dB. Without others
        // it is reported as present, and otherwise as cut.
        const bool whole = first.Others > 0 && first.FramesOff == 0 && std::fabs(first.PeakDb) < 0.1;
        std::printf("| first click %s: peak %+.2f dB, %d of %d frames off the other %d of its sound | to the second %+.0f "
                    "frames (its sound's own %+.0f) | placed %+.0f frames | intervals p50/99/max %.0f/%.0f/%.0f, "
                    "%d clicks, latency p50/max %.1f/%.1f ms",
            first.Others == 0 ? "present (no other of its sound)" : whole ? "whole" : "CUT", first.PeakDb, first.FramesOff,
            first.Frames, first.Others, first.Interval, first.SoundInterval, first.Placement, f.IoiFrames.P50,
            f.IoiFrames.P99, f.IoiFrames.Max, f.Clicks, f.LatencyMs.P50, f.LatencyMs.Max);
        // The output's details follow the last play only, since they would repeat on each line.
        if (k + 1 == Runs.size() && !run.OutputDetails.empty())
            std::printf(" | output %s, %s", run.OutputName.c_str(), run.OutputDetails.c_str());
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Puts ticks and onsets in one table of eight columns, each kind leaving the other's columns
// empty. The folder must exist already, as ofstream creates none.
void WriteCsv(const std::string& Path, const TRunResult& Run)
{
    std::ofstream out(Path);
    // A comment line ahead of the column names carries what a reader needs to set frame numbers
    // against the nanosecond times: the rate, the delay and when frame 0 was heard.
    out << "# interval_ms " << Run.Interval << " delay_ns " << Run.Delay << " frame0_heard_ns " << Run.Recording->FrameTime(0)
        << " rate " << Run.Recording->Rate << "\n";
    out << "kind,index,fired_ns,firing_ns,delivered_ns,call_at_ns,frame,name\n";
    for (std::size_t k = 0; k < Run.Ticks.size(); ++k) {
        const TTickRecord& t = Run.Ticks[k];
        // A negative Call marks a tick that led to no sound call; its row gets 0 as the call time
        // and an empty name.
        const bool played = t.Call >= 0;
        const TMonoNs at = played ? Run.Calls[static_cast<std::size_t>(t.Call)].At : 0;
        out << "tick," << k << ',' << t.Fired << ',' << t.Firing << ',' << t.Delivered << ',' << at << ",,"
            << (played ? Run.Calls[static_cast<std::size_t>(t.Call)].Name : "") << '\n';
    }
    // The five commas skip the four time columns, so the frame lands in the seventh column; the
    // name after it stays empty.
    for (std::size_t j = 0; j < Run.Onsets.size(); ++j)
        out << "onset," << j << ",,,,," << Run.Onsets[j].Frame << ",\n";
}

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment. It has to happen before
    // the application object exists, because Qt reads the variable then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bool shortRun = false, stoppedOnly = false, realTimeOutput = true, device = false, capture = false, again = false;
    int block = 128;
    double seconds = 0;
    std::string only, csvDir, onlyCondition;
    std::vector<double> stops;
    int starts = 0;
    int clicks = 3000;
    // Options may come in any order, and the last of a repeated one wins. One that takes a value
    // counts only when another argument follows, and an unknown one is passed over without a
    // message. Numbers go through atoi and atof, which give 0 for text that is no number.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s", Usage);
            return 0;
        }
        if (std::strcmp(argv[i], "--short") == 0)
            shortRun = true;
        else if (std::strcmp(argv[i], "--stopped-only") == 0)
            stoppedOnly = true;
        else if (std::strcmp(argv[i], "--device") == 0)
            device = true;
        else if (std::strcmp(argv[i], "--capture") == 0)
            capture = true;
        else if (std::strcmp(argv[i], "--again") == 0)
            again = true;
        else if (std::strcmp(argv[i], "--nice-output") == 0)
            realTimeOutput = false;
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--clicks") == 0 && i + 1 < argc)
            clicks = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--block") == 0 && i + 1 < argc)
            block = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--condition") == 0 && i + 1 < argc)
            onlyCondition = argv[++i];
        else if (std::strcmp(argv[i], "--csv") == 0 && i + 1 < argc)
            csvDir = argv[++i];
        else if (std::strcmp(argv[i], "--stops") == 0 && i + 1 < argc)
            stops = Seconds(argv[++i]);
        else if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc)
            starts = std::atoi(argv[++i]);
    }
    // Handled before the application object and the bench are made, and the other measuring
    // options have no effect on it.
    if (starts > 0) {
#ifdef CADENTIX_E2E_CAPTURE
        const TProgramStarts player(CADENTIX_CLICK_TRACK, CADENTIX_SOUND_DIR);
        player.Starts(starts);
        player.WithoutServer();
        return 0;
#else
        std::fprintf(stderr, "e2e_bench: --starts needs the capture (built without libpulse-simple)\n");
        return 2;
#endif
    }
    // Wrong combinations end with status 2 before anything is measured.
    if (!stops.empty() && !capture) {
        std::fprintf(stderr, "e2e_bench: --stops needs --capture (the first click is measured on the recording)\n");
        return 2;
    }
    if (again && !device && !capture) {
        std::fprintf(stderr, "e2e_bench: --again needs --device or --capture (the recording output keeps one delay)\n");
        return 2;
    }
    TApplication application(argc, argv);
    TE2eRun bench(CADENTIX_SOUND_DIR, block, realTimeOutput);
    // With both options given, UseCapture is called last.
    if (device)
        bench.UseDeviceOutput();
    if (capture)
        bench.UseCapture(!stops.empty());

    std::printf("machine: %u processors; recording output %d frames per block at 48 kHz\n",
        std::thread::hardware_concurrency(), block);
    // Measured before the first play, so no run's playback is in the figure.
    const TE2eRun::TStoppedCpu stopped = bench.StoppedCpu(shortRun ? 3 : 10);
    // CPU seconds per second times 100 is the percentage of one core: 0.0123 prints as 1.23 %. The
    // second percentage takes off the recording output's thread, which belongs to the benchmark
    // and not to the metronome.
    std::printf("stopped, window open: CPU %.4f s/s (%.2f %% of one core), %.2f %% without the recording output's thread, "
                "%.1f wake-ups/s\n",
        stopped.All, stopped.All * 100, (stopped.All - stopped.Output) * 100, stopped.WakeUps);
    if (stoppedOnly)
        return 0;

    // --only looks for its text anywhere in these names, so "swing" picks the second. The names
    // also go into the CSV file names.
    const TScenario scenarios[] = {
        {"120-plain-4/4", 120, TMode::Plain},
        {"280-swing-16th", 280, TMode::Swing16},
        {"60-eighth", 60, TMode::Eighth},
    };
    if (!stops.empty()) {
        // Takes the first scenario that matches. An empty --only is found in every name, which
        // makes 120 BPM the default.
        const TScenario* scenario = std::find_if(std::begin(scenarios), std::end(scenarios),
            [&](const TScenario& S) { return S.Name.find(only) != std::string::npos; });
        // Stays Idle when no condition was named or the name matches none.
        TCondition condition = TCondition::Idle;
        for (TCondition c : {TCondition::Idle, TCondition::BusyGui, TCondition::LoadedCores, TCondition::Clients})
            condition = onlyCondition == ConditionName(c) ? c : condition;
        if (scenario == std::end(scenarios)) {
            std::fprintf(stderr, "e2e_bench: no scenario matches --only %s\n", only.c_str());
            return 2;
        }
        std::printf("%s %s, %.0f s a play, then again after stops of", scenario->Name.c_str(), ConditionName(condition),
            seconds > 0 ? seconds : 3.0);
        for (const double stop : stops)
            std::printf(" %g", stop);
        std::printf(" s\n");
        PrintStops(bench.Run(*scenario, condition, {seconds > 0 ? seconds : 3.0, clicks}, stops));
        return 0;
    }
    // --seconds wins over --short: "--short --seconds 30" runs 30 s. The click limit applies
    // beside either one.
    const TLimits limits{seconds > 0 ? seconds : shortRun ? 15.0 : 120.0, clicks};
    PrintHeader();
    for (const TScenario& scenario : scenarios) {
        if (!only.empty() && scenario.Name.find(only) == std::string::npos)
            continue;
        for (TCondition condition : {TCondition::Idle, TCondition::BusyGui, TCondition::LoadedCores, TCondition::Clients}) {
            // A condition must match in full, unlike a scenario; with an unknown name each one is
            // skipped and only the header is printed.
            if (!onlyCondition.empty() && onlyCondition != ConditionName(condition))
                continue;
            // Other clients of a sound server: only where the program plays to one.
            if (condition == TCondition::Clients && !device && !capture)
                continue;
            // --again is passed as a single stop of 4 s, which makes a second play; an empty list
            // leaves one play.
            const std::vector<TRunResult> runs = bench.Run(scenario, condition, limits, again ? std::vector<double>{4} : std::vector<double>{});
            for (std::size_t k = 0; k < runs.size(); ++k) {
                Print(scenario, condition, runs[k], TE2eFigures::Of(runs[k]));
                if (csvDir.empty())
                    continue;
                // The suffix keeps the second play from overwriting the first one's file.
                std::string name = scenario.Name + "-" + ConditionName(condition) + (k > 0 ? "-again" : "");
                // A slash in a scenario name would be taken for a folder: "120-plain-4/4-idle"
                // becomes "120-plain-4_4-idle".
                std::replace(name.begin(), name.end(), '/', '_');
                WriteCsv(csvDir + "/" + name + ".csv", runs[k]);
            }
        }
    }
    return 0;
}
