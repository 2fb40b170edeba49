/*
 * Turns the CADENTIX_AUDIO variable into the sound engine's configuration. No output is opened
 * here: the choice is stored as a function, and a failure to open shows up as an exception when
 * that function is called. The search folders, fallback sound and clock rate are filled in alike
 * for every choice.
 */
#include "SoundEngineConfig.h"

#include "Exception.h"
#include "NullOutput.h"
#include "PortAudioOutput.h"
#include "SoundLocator.h"
#ifdef CADENTIX_HAVE_PULSE
#include "PulseOutput.h"
#endif

#include <QStandardPaths>

#include <cstdlib>
#include <string>

namespace {

// The freedesktop sound theme's bell, wherever the XDG data folders put it.
std::filesystem::path DesktopBell()
{
    const QString bell = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("sounds/freedesktop/stereo/bell.oga"));
    return bell.isEmpty() ? std::filesystem::path() : ToPath(bell);
}

std::unique_ptr<TAudioOutput> PulseOutput()
{
#ifdef CADENTIX_HAVE_PULSE
    return std::make_unique<TPulseOutput>();
#else
    // Thrown, not returned as null, so that DefaultOutput goes on to PortAudio in a build without
    // PulseAudio.
    throw Exception("this build has no PulseAudio output");
#endif
}

// A PulseAudio server (PipeWire's too) where one answers, else PortAudio's default device
// (ALSA or JACK); when neither opens, both reasons.
std::unique_ptr<TAudioOutput> DefaultOutput()
{
    try {
        return PulseOutput();
    } catch (const std::exception& pulse) {
        // Nested in the outer handler so that pulse is still in scope when the two messages are
        // joined.
        try {
            return std::make_unique<TPortAudioOutput>("");
        } catch (const std::exception& portAudio) {
            throw Exception(std::string(pulse.what()) + ", and " + portAudio.what());
        }
    }
}

} // namespace

TSoundEngineConfig TSoundEngineConfig::FromEnvironment()
{
    TSoundEngineConfig config;
    const char* env = std::getenv("CADENTIX_AUDIO");
    const std::string choice = env ? env : "";
    if (choice == "null") {
        config.OpenOutput = [] { return std::make_unique<TNullOutput>(); };
        config.RetryFailedOutput = false;
    } else if (choice.empty() || choice == "default") {
        config.OpenOutput = &DefaultOutput;
    } else if (choice == "pulseaudio") {
        config.OpenOutput = &PulseOutput;
    } else {
        // Holds its own copy of choice, since the function outlives this call; "portaudio" becomes
        // the empty name DefaultOutput passes too.
        config.OpenOutput = [choice] { return std::make_unique<TPortAudioOutput>(choice == "portaudio" ? "" : choice); };
    }
    config.SearchDirs = TSoundLocator::DefaultSearchDirs();
    config.FallbackFile = DesktopBell();
    config.ClockRate = SystemClockRate();
    return config;
}

