// Prints what decoding costs for files well beyond any click, as the loader meets them:
// the time of one decode and the frames it gives, for a click, a long file at a common
// rate, files at high rates and one at the lowest rate converted. Also how soon a stop ends
// the largest decode when the bounds are lifted. (What a decode holds at its peak is
// checked by sound_memory_tests.)
// Usage: cadentix_decode_bench [seconds of each long file, default 30]
#include "SoundDecoder.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

double Seconds(std::chrono::steady_clock::duration Time)
{
    return std::chrono::duration<double>(Time).count();
}

// A 16-bit WAV of a quiet tone, written in chunks.
void Write(const std::filesystem::path& File, int Rate, int Channels, std::int64_t Frames)
{
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(File.c_str(), SFM_WRITE, &info);
    if (!out) {
        std::fprintf(stderr, "cannot write %s: %s\n", File.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<float> chunk(static_cast<std::size_t>(65536 * Channels));
    for (std::int64_t done = 0; done < Frames;) {
        const std::int64_t n = std::min<std::int64_t>(65536, Frames - done);
        for (std::int64_t f = 0; f < n; ++f)
            for (int c = 0; c < Channels; ++c)
                chunk[static_cast<std::size_t>(f * Channels + c)] =
                    static_cast<float>(0.3 * std::sin(static_cast<double>(done + f) * 0.01 + c));
        sf_writef_float(out, chunk.data(), n);
        done += n;
    }
    sf_close(out);
}

} // namespace

int main(int argc, char** argv)
{
    const double longSeconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    std::string pattern = (std::filesystem::temp_directory_path() / "cadentix-decode-bench.XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    struct TCase {
        const char* What;
        int Rate;
        int Channels;
        double Seconds;
    };
    const TCase cases[] = {
        {"click 48 kHz mono 60 ms", 48000, 1, 0.06},
        {"44.1 kHz stereo", 44100, 2, longSeconds},
        {"96 kHz stereo", 96000, 2, longSeconds},
        {"192 kHz stereo", 192000, 2, longSeconds},
        {"768 kHz stereo", 768000, 2, longSeconds},
        {"188 Hz mono (ratio 1/255)", 188, 1, longSeconds},
    };
    const TSoundDecoder decoder(48000, 2, {});
    std::printf("Output 48 kHz stereo, default bounds. %u processors.\n", std::thread::hardware_concurrency());
    std::printf("%-28s %10s %10s %12s\n", "file", "seconds", "decode s", "frames out");
    std::filesystem::path largest;
    for (const TCase& c : cases) {
        const std::filesystem::path file = dir / ("case-" + std::to_string(c.Rate) + ".wav");
        Write(file, c.Rate, c.Channels, static_cast<std::int64_t>(c.Rate * c.Seconds));
        const auto start = std::chrono::steady_clock::now();
        const auto sound = decoder.Decode(file);
        const double took = Seconds(std::chrono::steady_clock::now() - start);
        std::printf("%-28s %10.2f %10.3f %12lld\n", c.What, c.Seconds, took,
                    static_cast<long long>(sound ? sound->Frames() : 0));
        if (c.Rate == 768000)
            largest = file;
        else
            std::filesystem::remove(file);
    }
    // A stop during a decode that the bounds no longer keep short.
    const TSoundDecoder unbounded(48000, 2, {600.0, 1ll << 33, 1ll << 40});
    std::stop_source stop;
    std::chrono::steady_clock::time_point stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopped = std::chrono::steady_clock::now();
        stop.request_stop();
    });
    const auto sound = unbounded.Decode(largest, stop.get_token());
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    std::printf("stop 200 ms into the unbounded 768 kHz decode: %s, ended %.2f ms after the stop\n",
                sound ? "not stopped" : "stopped", Seconds(ended - stopped) * 1000);
    std::filesystem::remove_all(dir);
}
