#include "FrameClock.h"

#include "ClockRate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr TMonoNs JumpThreshold = 5'000'000; // far beyond wake-up jitter: re-anchor
constexpr int QuickWindows = 8;              // short windows right after a (re)start
// A window's earliest observation is late by about the jitter over the number seen: with
// large blocks a quarter second holds only a few callbacks, so a window waits for more.
constexpr int WindowObservations = 16;
constexpr int QuickWindowObservations = 4;
// How soon a settled mapping meets a moved fit: a phase step of the fit (a few microseconds)
// is spread over this long, a fraction of a frame in any interval.
constexpr double SteerSeconds = 2;

} // namespace

void TFrameClock::Reset(int Rate) noexcept
{
    FRate = Rate;
    FNominalNsPerFrame = 1e9 / Rate;
    FNsPerFrame = FNominalNsPerFrame;
    FFitNsPerFrame = FNominalNsPerFrame;
    FCount = 0;
}

// audio thread
void TFrameClock::Restart(TPoint Point) noexcept
{
    FPoints[0] = Point;
    FCount = 1;
    FNext = 1 % MaxPoints;
    FWindows = 0;
    FNsPerFrame = FFitNsPerFrame;
    FBaseFrame = Point.Frame;
    FBaseTime = Point.Time;
    FWindowStart = Point.Frame;
    FWindowMin = INT64_MAX;
    FWindowCount = 0;
}

// audio thread
void TFrameClock::Observe(std::int64_t Frame, TMonoNs DacTime) noexcept
{
    if (FCount == 0) {
        Restart({Frame, DacTime});
        return;
    }
    const TMonoNs error = DacTime - TimeAt(Frame);
    ++FWindowCount;
    if (error < FWindowMin) {
        FWindowMin = error;
        FWindowPoint = {Frame, DacTime};
    }
    const bool quick = FWindows < QuickWindows;
    const std::int64_t window = quick ? FRate / 32 : FRate / 4;
    const int observations = quick ? QuickWindowObservations : WindowObservations;
    if (Frame - FWindowStart >= window && FWindowCount >= observations)
        CloseWindow(Frame);
}

// audio thread
void TFrameClock::CloseWindow(std::int64_t Frame) noexcept
{
    if (FWindowMin > JumpThreshold || FWindowMin < -JumpThreshold) {
        Restart(FWindowPoint);
        return;
    }
    FPoints[FNext] = FWindowPoint;
    FNext = (FNext + 1) % MaxPoints;
    FCount = std::min(FCount + 1, MaxPoints);
    ++FWindows;
    FWindowStart = Frame;
    FWindowMin = INT64_MAX;
    FWindowCount = 0;
    Fit();
}

// audio thread: the least-squares line through the windows' earliest observations; until
// they span a second only its phase is fitted and the rate stays as it was. Relative to
// the newest point, so that doubles keep their precision. The mapping takes the line at
// once while the clock settles after anchoring, and steers towards it after that.
void TFrameClock::Fit() noexcept
{
    const TPoint ref = FPoints[(FNext + MaxPoints - 1) % MaxPoints];
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    std::int64_t minFrame = ref.Frame;
    for (std::size_t i = 0; i < FCount; ++i) {
        const double x = static_cast<double>(FPoints[i].Frame - ref.Frame);
        const double y = static_cast<double>(FPoints[i].Time - ref.Time);
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
        minFrame = std::min(minFrame, FPoints[i].Frame);
    }
    const double n = static_cast<double>(FCount);
    const double spread = n * sumXX - sumX * sumX;
    if (ref.Frame - minFrame >= FRate && spread > 0)
        FFitNsPerFrame = Bounded((n * sumXY - sumX * sumY) / spread);
    const TMonoNs fitted = ref.Time + std::llround((sumY - FFitNsPerFrame * sumX) / n);
    if (FWindows <= QuickWindows) {
        FNsPerFrame = FFitNsPerFrame;
        FBaseFrame = ref.Frame;
        FBaseTime = fitted;
        return;
    }
    // Settled: the mapping goes on without a jump and meets the fit by its rate, so clicks
    // spaced by the device's milliseconds (at this rate, which is published) stay whole
    // milliseconds of frames apart while the fit's phase moves.
    const TMonoNs mapped = TimeAt(ref.Frame);
    FBaseFrame = ref.Frame;
    FBaseTime = mapped;
    FNsPerFrame = Bounded(FFitNsPerFrame + static_cast<double>(fitted - mapped) / (SteerSeconds * FRate));
}

double TFrameClock::Bounded(double NsPerFrame) const noexcept
{
    return std::clamp(NsPerFrame, FNominalNsPerFrame * (1 - MaxDeviceRateDeviation),
                      FNominalNsPerFrame * (1 + MaxDeviceRateDeviation));
}

TMonoNs TFrameClock::TimeAt(std::int64_t Frame) const noexcept
{
    return FBaseTime + std::llround(static_cast<double>(Frame - FBaseFrame) * FNsPerFrame);
}

std::int64_t TFrameClock::FrameAt(TMonoNs Time) const noexcept
{
    return FBaseFrame + std::llround(static_cast<double>(Time - FBaseTime) / FNsPerFrame);
}
