#pragma once
// Test fixtures: sound files written with libsndfile into a fresh temporary folder.

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

// A temporary folder that is removed with everything in it.
class TTempDir {
public:
    TTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cadentix-sound-XXXXXX").string();
        FPath = mkdtemp(pattern.data());
    }
    ~TTempDir() { std::filesystem::remove_all(FPath); }
    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& Name) const { return FPath / Name; }

private:
    std::filesystem::path FPath;
};

// Writes Frames frames; Sample(frame, channel) gives each value in -1..1.
inline void WriteSound(const std::filesystem::path& File, int Format, int Rate, int Channels, std::int64_t Frames,
                       const std::function<double(std::int64_t, int)>& Sample)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Channels;
    info.format = Format;
    SNDFILE* out = sf_open(File.c_str(), SFM_WRITE, &info);
    if (!out)
        throw std::runtime_error(std::string("cannot write test sound: ") + sf_strerror(nullptr));
    std::vector<double> samples(static_cast<std::size_t>(Frames * Channels));
    for (std::int64_t f = 0; f < Frames; ++f)
        for (int c = 0; c < Channels; ++c)
            samples[static_cast<std::size_t>(f * Channels + c)] = Sample(f, c);
    sf_writef_double(out, samples.data(), Frames);
    sf_close(out);
}

// A mono float WAV holding Frames frames of Level: its decoded samples are exact.
inline void WriteLevel(const std::filesystem::path& File, int Rate, std::int64_t Frames, double Level)
{
    WriteSound(File, SF_FORMAT_WAV | SF_FORMAT_FLOAT, Rate, 1, Frames, [Level](std::int64_t, int) { return Level; });
}

inline void WriteBytes(const std::filesystem::path& File, const std::string& Bytes)
{
    std::ofstream(File, std::ios::binary) << Bytes;
}

inline std::string ReadBytes(const std::filesystem::path& File)
{
    std::ifstream in(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
