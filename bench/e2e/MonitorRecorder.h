#pragma once
// The outside ear of the benchmark's capture mode: records the monitor of the sink the program
// plays to (PULSE_SINK's, else the server's default sink's) into a TRecording, on a thread of
// its own, as the audio-capture tool's recorder does. Each fragment arrives no earlier than the
// sink rendered its last frame, so the earliest (arrival time - frames so far) is the moment the
// recording's frame 0 was rendered: Origin, from which every frame's true time follows.

#include "Recording.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

class TMonitorRecorder {
public:
    // Throws Exception when the monitor cannot be recorded.
    explicit TMonitorRecorder(std::shared_ptr<TRecording> Into);
    ~TMonitorRecorder();
    TMonitorRecorder(const TMonitorRecorder&) = delete;
    TMonitorRecorder& operator=(const TMonitorRecorder&) = delete;

    // Ends the recording and sets the recording's Origin and its measured clock: the line
    // through the earliest arrivals of each half second.
    void Stop();
    const std::string& Source() const { return FSource; }

private:
    void Run();

    std::shared_ptr<TRecording> FInto;
    std::string FSource;
    pa_simple* FStream = nullptr;
    std::atomic<bool> FRunning{true};
    // Recorder thread: the earliest (arrival, frames) of each half second.
    struct TPoint {
        std::int64_t Frames = 0;
        TMonoNs Arrived = 0;
    };
    std::vector<TPoint> FPoints;
    TPoint FWindowBest;
    std::thread FThread;
};
