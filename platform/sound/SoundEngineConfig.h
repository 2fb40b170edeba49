#pragma once
// What a sound engine is built from: where its output comes from, where names are looked
// for, what is heard for a name that cannot be played, and its bounds and intervals.

#include "AudioOutput.h"
#include "ClockRate.h"
#include "SoundDecoder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

struct TSoundEngineConfig {
    // Opens the output the engine should use; throws Exception when it cannot.
    std::function<std::unique_ptr<TAudioOutput>()> OpenOutput;
    // Whether a failed output is tried again at a later play (not for a chosen null output).
    bool RetryFailedOutput = true;
    // Where relative names are looked for after the current directory.
    std::vector<std::filesystem::path> SearchDirs;
    // Heard for a name that cannot be played; the built-in tone when it cannot be played either.
    std::filesystem::path FallbackFile;
    TSoundLimits Limits;
    TMonoNs RetryInterval = 5'000'000'000;
    // A start of a name last checked this long ago has the loader check the file again;
    // an edited file is decoded anew and replaces the old sound if it is ready before
    // the start frame (else from the next start on).
    TMonoNs RecheckAfter = 250'000'000;
    // Where the rate of the output device's clock is published (none: nowhere), so that a
    // millisecond clock following it counts the device's milliseconds.
    std::shared_ptr<TClockRate> ClockRate;

    // The output CADENTIX_AUDIO asks for: "null" for none, "pulseaudio" for the sound
    // server alone, "portaudio" for PortAudio's default device, another name for that
    // PortAudio device, or (unset, empty or "default") the sound server where one answers,
    // else PortAudio's default device; the usual search folders and the desktop's bell; the
    // device's rate published to the process's own clock rate, which the timers' clock follows.
    static TSoundEngineConfig FromEnvironment();
};
