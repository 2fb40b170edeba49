/*
 * Ties PortAudio's lifetime to an object, with the libraries silenced first because Pa_Initialize
 * already probes the ALSA and JACK devices.
 */
#include "PortAudioSession.h"

#include "Exception.h"

#include <portaudio.h>

#include <cstdlib>
#include <string>

#ifdef CADENTIX_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#ifdef CADENTIX_HAVE_JACK
#include <jack/jack.h>
#endif

namespace {

#ifdef CADENTIX_HAVE_ALSA
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif
#ifdef CADENTIX_HAVE_JACK
void QuietJack(const char*) {}
#endif

void QuietLibraries()
{
#ifdef CADENTIX_HAVE_ALSA
    snd_lib_error_set_handler(&QuietAlsa);
#endif
#ifdef CADENTIX_HAVE_JACK
    jack_set_error_function(&QuietJack);
    jack_set_info_function(&QuietJack);
#endif
#ifndef _WIN32
    // The final 0 keeps a value the user has already set.
    setenv("JACK_NO_START_SERVER", "1", 0);
#endif
}

} // namespace

TPortAudioSession::TPortAudioSession()
{
    QuietLibraries();
    const PaError error = Pa_Initialize();
    // A throwing constructor means the destructor does not run, so a failed Pa_Initialize is not
    // paired with Pa_Terminate.
    if (error != paNoError)
        throw Exception(std::string("PortAudio could not start: ") + Pa_GetErrorText(error));
}

TPortAudioSession::~TPortAudioSession()
{
    Pa_Terminate();
}
