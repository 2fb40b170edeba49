/*
 * Feeds each fuzz input to the sound decoder as a file and checks what comes back. The bytes go
 * into one in-memory file, which the decoder opens through its /proc/self/fd path. An empty result
 * string means the input passed, and an input the decoder turns down passes too; a decoded sound
 * must have the asked format, at least one frame and a length within Limits.
 */
#include "FuzzChecks.h"

#include "SoundDecoder.h"

#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int Rate = 48000;
constexpr int Channels = 2;
// Small bounds, so that every run is quick.
const TSoundLimits Limits{2.0, 1 << 20, 96'000};

// One in-memory file, rewritten for each input and opened by name as a sound file is.
int MemoryFile()
{
    static const int File = memfd_create("cadentix-fuzz-sound", MFD_CLOEXEC);
    if (File < 0)
        throw std::runtime_error("memfd_create failed");
    return File;
}

} // namespace

std::string CheckSoundDecoder(const std::uint8_t* Data, std::size_t Size)
{
    const int file = MemoryFile();
    // Cutting the file to zero first matters because it is shared by all inputs: after a 100-byte
    // input, a 10-byte one would otherwise keep 90 old bytes at its end.
    if (ftruncate(file, 0) != 0 || pwrite(file, Data, Size, 0) != static_cast<ssize_t>(Size))
        return "the input could not be written to the in-memory file";
    const TSoundDecoder decoder(Rate, Channels, Limits);
    const auto sound = decoder.Decode("/proc/self/fd/" + std::to_string(file));
    if (!sound)
        return {};
    if (sound->Rate() != Rate || sound->Channels() != Channels)
        return "the sound is not in the output's format";
    if (sound->Frames() <= 0)
        return "a sound without frames was returned";
    if (sound->Frames() > static_cast<std::int64_t>(Limits.MaxSeconds * Rate)
        || sound->Frames() * Channels * static_cast<std::int64_t>(sizeof(float)) > Limits.MaxBytes)
        return "the sound is longer than the limits allow: " + std::to_string(sound->Frames()) + " frames";
    return {};
}
