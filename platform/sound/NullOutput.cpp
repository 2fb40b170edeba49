#include "NullOutput.h"

#include "OutputDelay.h"

#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

constexpr TMonoNs MaxCatchUp = 200'000'000;

} // namespace

TNullOutput::TNullOutput(int Rate, int Channels, int BlockFrames)
    : FRate(Rate), FChannels(Channels), FBlockFrames(BlockFrames)
{
}

TNullOutput::~TNullOutput()
{
    Stop();
}

TMonoNs TNullOutput::OutputDelay() const
{
    return FixedOutputDelay(FrameNs(FBlockFrames, FRate), FBlockFrames, FRate);
}

void TNullOutput::Start(TAudioSource& Source)
{
    Stop();
    FStart = MonoNow();
    FRunning = true;
    FThread = std::thread([this, &Source] { Run(Source); });
}

void TNullOutput::Stop()
{
    FRunning = false;
    if (FThread.joinable())
        FThread.join();
}

TMonoNs TNullOutput::FrameTime(std::int64_t Frame) const
{
    return FStart + FrameNs(Frame + FBlockFrames, FRate);
}

// The pacing thread stands in for a device's audio thread. Its frames are "heard" on its
// own schedule, which it knows exactly, so it reports that time, as a device that counts
// its played frames would: the timeline stays exact however late the thread wakes.
void TNullOutput::Run(TAudioSource& Source)
{
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL); // wake on time, as a device's interrupt would
#endif
    std::vector<float> block(static_cast<std::size_t>(FBlockFrames) * FChannels);
    const TMonoNs blockNs = FrameNs(FBlockFrames, FRate);
    for (std::int64_t frame = 0; FRunning.load(std::memory_order_relaxed); frame += FBlockFrames) {
        const TMonoNs deadline = FStart + FrameNs(frame, FRate);
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
        // Far behind (the machine was suspended, say): skip what is past rather than
        // render it all at once; the frame clock sees the jump and re-anchors.
        const TMonoNs behind = MonoNow() - deadline;
        if (behind > MaxCatchUp)
            frame += behind / blockNs * FBlockFrames;
        Source.Render(block.data(), FBlockFrames, FrameTime(frame));
    }
}
