#include "GraphCycle.h"

#include "OutputDelay.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

// audio thread
void TGraphCycle::Restart() noexcept
{
    FHasLast = false;
    FCyclesShown = 0;
    FStepped = false;
}

// audio thread: a step's cycle came after the server took the request before, which was sent
// at FLastAsked, and before this reply came.
void TGraphCycle::Note(std::int64_t ReadFrame, TMonoNs AskedAt, TMonoNs Came) noexcept
{
    const bool stepped = FHasLast && ReadFrame > FLastFrame;
    if (stepped) {
        const TMonoNs earliest = FLastAsked - FrameNs(ReadFrame, FRate);
        FEarliest = FStepped ? std::max(FEarliest, earliest) : earliest;
        FLatest = FStepped ? FLatest : INT64_MAX;
        FStepped = true;
    }
    if (FStepped)
        FLatest = std::min(FLatest, Came - FrameNs(ReadFrame, FRate));
    if (stepped && Came - FLastAsked <= CloseReplies) {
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

TMonoNs TGraphCycle::CycleTime() const noexcept
{
    return FrameNs(FQuantum > 0 ? FQuantum : AssumedQuantum, FRate);
}

TMonoNs TGraphCycle::Unsure() const noexcept
{
    return FStepped ? FLatest - FEarliest : INT64_MAX;
}
