#pragma once
// One run of the program's engine path as a user's click takes it: the main window with its real
// TSuperTimer on the real clock and the Qt hand-over, Timer1Timer and PlaySlot, PlaySoundA and the
// sound engine, into an output that records every frame it plays in real time. Probes only look:
// the clock notes its readings, the hand-over notes when each tick fired, the sound service notes
// each call and passes it on.

#include "MonoTime.h"
#include "OnsetFinder.h"
#include "Recording.h"
#include "TapService.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

enum class TMode { Plain, Eighth, Swing16 };
enum class TCondition { Idle, BusyGui, LoadedCores, Clients };

struct TScenario {
    std::string Name;
    int Tempo;
    TMode Mode;
};

struct TLimits {
    double Seconds;
    int Clicks;
};

// What the probes saw of one tick, on the GUI thread.
struct TTickRecord {
    TMonoNs Fired = 0;     // the worker's spin ended (the clock read that reached the deadline)
    TMonoNs Firing = 0;    // Timer1->FiringTime(): the start of the millisecond of that reading
    std::uint32_t Reading = 0; // that reading, the millisecond clock's (the audio device's milliseconds)
    TMonoNs Deadline = 0;  // the start of the millisecond the tick was due in (the tick before's reading + the interval)
    TMonoNs Delivered = 0; // OnTimer began on the GUI thread
    TMonoNs Returned = 0;  // OnTimer returned: the worker starts its next cycle about now
    int Call = -1;         // the PlaySoundA call this tick made, or -1 for a silent tick
};

struct TRunResult {
    std::uint16_t Interval = 0;
    TMonoNs Delay = 0; // the engine's fixed output delay in this run
    std::vector<TTickRecord> Ticks;
    std::vector<TTapService::TCall> Calls;
    std::shared_ptr<TRecording> Recording;
    std::vector<TOnsetFinder::TOnset> Onsets;
    double Seconds = 0;         // from play to stop
    TMonoNs Pressed = 0;        // play pressed
    TMonoNs Stopped = 0;        // stop pressed
    TMonoNs Heard = 0;          // by then the run's last click has been heard
    double CpuPerSecond = 0;    // the whole process
    double WorkerPerSecond = 0; // the timer's worker thread (its specified spin)
    double ClockPpm = 0;        // how fast the millisecond clock ran against the monotonic one at the end
    double StallPerSecond = 0;  // the busy-GUI condition's own stalls
    int Stalls = 0;
    int Hogs = 0;
    int ClientsAttached = 0; // the clients condition's recorders and players, counted as they attached
    bool OutputRealTime = false; // the output's thread got real-time scheduling
    std::string OutputName;
    std::string OutputDetails;
};

class TE2eRun {
public:
    // RealTimeOutput: the output's thread asks for real-time scheduling, as the program's
    // PortAudio callback does.
    TE2eRun(std::filesystem::path SoundDir, int BlockFrames, bool RealTimeOutput);

    // Plays into the output CADENTIX_AUDIO names instead of recording (the onsets are then found
    // by recording that device elsewhere).
    void UseDeviceOutput() { FDeviceOutput = true; }
    // Plays into the program's own output and records the monitor of the sound server's sink,
    // so that the onsets come from what the server played.
    // Throughout: one recorder from before the first play to after the last (no client joins the
    // sink as play is pressed); else a recorder per play, joining as it is pressed.
    void UseCapture(bool Throughout = false)
    {
        FDeviceOutput = true;
        FCapture = true;
        FRecordThroughout = Throughout;
    }

    // Plays the scenario on one engine and window, then again after each of Stops (seconds from
    // stop pressed to play pressed; 4 s or more lets a real output cork its stream, so that the
    // next play begins a run of it).
    std::vector<TRunResult> Run(const TScenario& Scenario, TCondition Condition, const TLimits& Limits,
                                const std::vector<double>& Stops = {});
    // CPU time per second with the window open and playback stopped: the process's, and the
    // part of it that the recording output's own thread (the stand-in sound card) takes.
    struct TStoppedCpu {
        double All = 0;
        double Output = 0;
        double WakeUps = 0; // the process's context switches per second
    };
    TStoppedCpu StoppedCpu(double Seconds);

private:
    std::filesystem::path FSoundDir;
    int FBlockFrames;
    bool FRealTimeOutput;
    bool FDeviceOutput = false;
    bool FCapture = false;
    bool FRecordThroughout = false;
    TOnsetFinder FFinder;
};
