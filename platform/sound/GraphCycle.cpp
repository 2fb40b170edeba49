#include "GraphCycle.h"

#include "OutputDelay.h"

#include <algorithm>
#include <numeric>

// audio thread
void TGraphCycle::Restart() noexcept
{
    FHasLast = false;
    FCyclesShown = 0;
}

// audio thread: the cycle came after the server took the request before this one, which was
// sent at FLastAsked, and before this reply came.
void TGraphCycle::Note(std::int64_t ReadFrame, TMonoNs AskedAt, TMonoNs Came) noexcept
{
    if (FHasLast && ReadFrame > FLastFrame && Came - FLastAsked <= CloseReply) {
        ++FCyclesShown;
        FSteps[FNext] = ReadFrame - FLastFrame;
        FNext = (FNext + 1) % Steps;
        FCount = std::min(FCount + 1, Steps);
        Learn();
    }
    FHasLast = true;
    FLastFrame = ReadFrame;
    FLastAsked = AskedAt;
}

// audio thread: a quantum shown by two steps at least replaces the one known.
void TGraphCycle::Learn() noexcept
{
    if (FCount < 2)
        return;
    std::int64_t divisor = 0;
    for (std::size_t i = 0; i < FCount; ++i)
        divisor = std::gcd(divisor, FSteps[i]);
    if (divisor >= SmallestQuantum)
        FQuantum = divisor;
}

TMonoNs TGraphCycle::CycleTime(int Rate) const noexcept
{
    return FrameNs(FQuantum > 0 ? FQuantum : AssumedQuantum, Rate);
}
