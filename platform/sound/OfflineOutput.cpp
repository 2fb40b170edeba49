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
    return FOrigin + std::llround(static_cast<double>(Frame) * 1e9 / FRate / (1 + FPpm * 1e-6));
}

void TOfflineOutput::EndRun()
{
    if (TAudioSource* source = FSource.load())
        FMargin.EndRun(source->TakeLateness());
    FResume = true;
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
        if (source)
            source->Render(out.data() + done * FChannels, block, FrameTime(FFrame));
        done += block;
        FFrame += block;
    }
    return out;
}
