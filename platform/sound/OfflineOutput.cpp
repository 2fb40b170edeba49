/*
 * Renders a source on the caller's thread, either straight into the returned buffer or through a
 * queue kept FAhead frames longer than what was handed out. FFrame is the next frame to hand out,
 * and each time given to the source is computed from it, so it advances only after a block is
 * complete. EndRun changes the margin and so the delay, which the source learns at the next Pull.
 */
#include "OfflineOutput.h"

#include "OutputDelay.h"

#include <algorithm>
#include <cmath>

TOfflineOutput::TOfflineOutput(int Rate, int Channels, TMonoNs Origin, TMonoNs Delay, double Ppm)
    : FRate(Rate), FChannels(Channels), FOrigin(Origin), FDelay(Delay), FPpm(Ppm)
{
}

void TOfflineOutput::Start(TAudioSource& Source)
{
    FSource = &Source;
}

void TOfflineOutput::Stop()
{
    FSource = nullptr;
}

TMonoNs TOfflineOutput::FrameTime(std::int64_t Frame) const
{
    if (FPpm == 0)
        return FOrigin + FrameNs(Frame, FRate);
    // A fast clock plays a frame sooner: at 48000 Hz and 100 ppm, frame 48000 is heard 999,900,010
    // ns after the origin.
    return FOrigin + std::llround(static_cast<double>(Frame) * 1e9 / FRate / (1 + FPpm * 1e-6));
}

void TOfflineOutput::EndRun()
{
    if (TAudioSource* source = FSource.load())
        FMargin.EndRun(source->TakeLateness());
    FResume = true;
}

void TOfflineOutput::WriteAhead(std::int64_t Frames, std::int64_t Fixed)
{
    FAhead = Frames;
    FFixed = Fixed;
}

std::vector<float> TOfflineOutput::Pull(std::int64_t Frames, int BlockFrames)
{
    std::vector<float> out(static_cast<std::size_t>(Frames * FChannels), 0.0f);
    TAudioSource* source = FSource.load();
    if (source && FResume)
        source->Resume(OutputDelay());
    FResume = false;
    for (std::int64_t done = 0; done < Frames;) {
        const int block = static_cast<int>(std::min<std::int64_t>(BlockFrames, Frames - done));
        PullBlock(source, out.data() + done * FChannels, block);
        done += block;
        FFrame += block;
    }
    return out;
}

void TOfflineOutput::PullBlock(TAudioSource* Source, float* Out, int Frames)
{
    // Pull's buffer starts zeroed, so without a source the block is silence, and the position
    // still advances.
    if (!Source)
        return;
    if (FAhead == 0) {
        Source->Render(Out, Frames, FrameTime(FFrame));
        return;
    }
    Ahead(*Source, Frames);
    const auto samples = static_cast<std::ptrdiff_t>(Frames) * FChannels;
    std::copy(FQueued.begin(), FQueued.begin() + samples, Out);
    FQueued.erase(FQueued.begin(), FQueued.begin() + samples);
}

// Places the requests that came, renders again what they change, then tops the queue up to
// FAhead frames beyond the block handed out next.
void TOfflineOutput::Ahead(TAudioSource& Source, int Frames)
{
    const auto queued = static_cast<std::int64_t>(FQueued.size()) / FChannels;
    // The second argument is the time of the queue's end, from which the source counts back. With
    // 1000 frames queued and 200 fixed, at most 800 are offered for change.
    const std::int64_t again = Source.Revise(std::max<std::int64_t>(0, queued - FFixed), FrameTime(FFrame + queued));
    if (again > 0)
        Source.Render(FQueued.data() + (queued - again) * FChannels, static_cast<int>(again),
                      FrameTime(FFrame + queued - again));
    // With FAhead 4800 and blocks of 256, the first call renders 5056 frames; 4800 remain after
    // the hand-out, so each later one adds 256.
    const std::int64_t more = FAhead + Frames - queued;
    if (more <= 0)
        return;
    FQueued.resize(FQueued.size() + static_cast<std::size_t>(more * FChannels));
    Source.Render(FQueued.data() + queued * FChannels, static_cast<int>(more), FrameTime(FFrame + queued));
}
