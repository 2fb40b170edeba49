#pragma once
// A PulseAudio daemon of the test's own, in a temporary folder, with one null sink
// ("test") and anonymous access; the test process reaches it through PULSE_SERVER.
// Nothing of the user's or the machine's sound set-up is read or touched.

#include "SoundFiles.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

class TPrivatePulse {
public:
    // Starts the daemon and waits until it answers; Available() is false (with Why())
    // when pulseaudio is not installed or does not come up.
    TPrivatePulse();
    ~TPrivatePulse();
    TPrivatePulse(const TPrivatePulse&) = delete;
    TPrivatePulse& operator=(const TPrivatePulse&) = delete;

    bool Available() const { return FPid > 0; }
    const std::string& Why() const { return FWhy; }
    // Ends the daemon now, as a crashed or stopped server would go.
    void Kill();
    // Keeps the daemon from running for For, as a host that deschedules it would.
    void Stall(std::chrono::milliseconds For) const;

    // Records the sink's monitor (48 kHz stereo float) until Enough(what it holds so far),
    // then 200 ms more so that whatever follows shows too; at most MaxSeconds of sound.
    // Started is told true once the recording runs, so that nothing played after it is
    // missed; false, with nothing recorded, when the recorder cannot connect.
    std::vector<float> Record(std::promise<bool>& Started, const std::function<bool(const std::vector<float>&)>& Enough,
                              double MaxSeconds = 20) const;

private:
    TTempDir FDir;
    std::string FSocket;
    std::string FWhy;
    pid_t FPid = -1;
};
