#pragma once
// Other clients of the sound server attaching and leaving while the metronome plays: a recorder on
// the monitor of the sink the program plays to, and a second playback stream (silence, 44.1 kHz
// mono, so the server resamples it) that asks for a different latency than the program's 20 ms.
// Each comes and goes on a period of its own (neither a multiple of the other nor of a tick), so
// that the server reconfigures the sink at every phase of the clicks. The clients are pacat and
// parec (pulseaudio-utils), child processes on PULSE_SERVER and PULSE_SINK as the program sees
// them; they end with this object, or with the benchmark.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TServerClients {
public:
    TServerClients();
    ~TServerClients();
    TServerClients(const TServerClients&) = delete;
    TServerClients& operator=(const TServerClients&) = delete;

    // Clients attached so far, counting both kinds.
    int Attached() const { return FAttached.load(); }

private:
    void Run();

    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    std::atomic<int> FAttached{0};
    std::thread FThread;
};
