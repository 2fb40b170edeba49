// Plays a click track through the real sound service, as the metronome's timer would:
// a tick every 60/BPM/SUBDIV seconds of the audio device's clock (the timeline the
// millisecond clock counts on), each started with its tick's time, accent first.
// For measuring the real output from outside (for example with a capture of the sink).
// Usage: cadentix_click_track BPM [SUBDIV] [SECONDS] [LATE_MS] [STOP_S...]
//   LATE_MS: start each call up to that many milliseconds after its tick, at random,
//   to show that a late caller does not move the click.
//   STOP_S: after the track, stop for that many seconds and play it again (as many times
//   as there are stops), each time with the first click one interval after the "press",
//   to show the first click after a stop.
#include "ClockRate.h"
#include "PlaySound.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BPM [SUBDIV] [SECONDS] [LATE_MS] [STOP_S...]\n", argv[0]);
        return 2;
    }
    const double bpm = std::atof(argv[1]);
    const int subdiv = argc > 2 ? std::atoi(argv[2]) : 1;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 30;
    const double lateMs = argc > 4 ? std::atof(argv[4]) : 0;
    const auto interval = static_cast<TMonoNs>(60e9 / bpm / subdiv);
    std::mt19937 random(1);
    std::uniform_int_distribution<TMonoNs> late(0, static_cast<TMonoNs>(lateMs * 1e6));

    // Decode every sound and open the device first: a sound's first use waits for its decode.
    for (const char* name : {"Sound1.wav", "Sound4.wav", "Sound2.wav"})
        PlaySoundA(name, nullptr, SND_FILENAME | SND_ASYNC, 0);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto ticks = static_cast<long>(seconds * 1e9 / interval);
    for (int run = 0; run == 0 || run < argc - 4; ++run) {
        if (run > 0) {
            PlaySoundA(nullptr, nullptr, SND_FILENAME | SND_ASYNC);
            std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[4 + run])));
        }
        const std::shared_ptr<TClockRate> device = SystemClockRate();
        std::int64_t deviceTick = device->DeviceNs(MonoNow());
        for (long i = 0; i < ticks; ++i) {
            deviceTick += interval;
            // The moment a device time comes is final only once it is no further ahead than a
            // rate could still turn (a turn is published a little ahead of the present); a
            // moment foretold half a second ahead misses every turn between, and the millisecond
            // clock, whose readings the timer maps back once they have come, does not.
            TMonoNs tick = device->MonoAt(deviceTick);
            while (MonoNow() < tick) {
                std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(tick)));
                tick = device->MonoAt(deviceTick);
            }
            const TMonoNs call = tick + late(random);
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(call)));
            const char* name = i % (4 * subdiv) == 0 ? "Sound1.wav" : (i % subdiv == 0 ? "Sound2.wav" : "Sound4.wav");
            PlaySoundA(name, nullptr, SND_FILENAME | SND_ASYNC, tick);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return 0;
}
