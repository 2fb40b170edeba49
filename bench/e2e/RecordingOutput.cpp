// Run and Keep are the output's audio thread: they sleep, render and copy, nothing else.
#include "RecordingOutput.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

TRecordingOutput::TRecordingOutput(std::shared_ptr<TRecording> Into) : FInto(std::move(Into)) {}

TRecordingOutput::~TRecordingOutput()
{
    // Joins the thread while FInto still exists; destroying a joinable std::thread would end the
    // process.
    Stop();
}

TMonoNs TRecordingOutput::OutputDelay() const
{
    return FixedOutputDelay(FrameNs(FInto->BlockFrames, FInto->Rate), FInto->BlockFrames, FInto->Rate);
}

void TRecordingOutput::Start(TAudioSource& Source)
{
    // An earlier run is joined first: its thread would still be writing the recording, and
    // assigning over a joinable std::thread terminates.
    Stop();
    // Origin and FRunning are set before the thread exists, because Run reads Origin without a
    // lock and its loop ends at once if FRunning is false.
    FInto->Origin = MonoNow();
    FInto->Frames = 0;
    FRunning = true;
    FThread = std::thread([this, &Source] { Run(Source); });
}

void TRecordingOutput::Stop()
{
    FRunning = false;
    if (FThread.joinable())
        FThread.join();
}

// audio thread
void TRecordingOutput::Run(TAudioSource& Source)
{
#ifdef __linux__
    FInto->ThreadId = static_cast<int>(gettid());
    prctl(PR_SET_TIMERSLACK, 1UL); // wake on time, as a device's interrupt would
    if (FInto->RealTime) {
        // A sound server's or a real-time callback's own scheduling, where the system grants it.
        sched_param param{};
        param.sched_priority = 10;
        FInto->GotRealTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
#endif
    TRecording& into = *FInto;
    std::vector<float> block(static_cast<std::size_t>(into.BlockFrames * into.Channels));
    const TMonoNs latency = FrameNs(into.BlockFrames, into.Rate);
    for (std::int64_t frame = 0; FRunning.load(std::memory_order_relaxed); frame += into.BlockFrames) {
        // Counted from Origin and not from the last wake-up, so lateness does not add up: with 480
        // frames at 48 kHz, the block at frame 960 is due 20 ms after Origin however late the one
        // before it was.
        const TMonoNs due = into.Origin + FrameNs(frame, into.Rate);
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
        const TMonoNs woke = MonoNow();
        if (woke > due + latency)
            into.LateBlocks.fetch_add(1, std::memory_order_relaxed);
        Source.Render(block.data(), into.BlockFrames, woke + latency);
        Keep(block.data(), frame);
        into.Blocks.fetch_add(1, std::memory_order_relaxed);
    }
}

// audio thread
void TRecordingOutput::Keep(const float* Block, std::int64_t Frame)
{
    TRecording& into = *FInto;
    // With a capacity of 1000 and blocks of 480, the block at frame 960 keeps 40 frames and loses
    // 440; the one at 1440 gets -440, clamped to 0.
    const std::int64_t kept = std::clamp<std::int64_t>(into.Capacity() - Frame, 0, into.BlockFrames);
    if (kept > 0) {
        std::memcpy(into.Samples.data() + Frame * into.Channels, Block,
                    static_cast<std::size_t>(kept * into.Channels) * sizeof(float));
    }
    if (kept < into.BlockFrames)
        into.LostFrames.fetch_add(into.BlockFrames - kept, std::memory_order_relaxed);
    // Stored after the copy, with release order, so a reader that acquires Frames finds the copied
    // samples in place.
    into.Frames.store(Frame + kept, std::memory_order_release);
}
