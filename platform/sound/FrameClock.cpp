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
// How soon a mapping with sounds on it meets a moved fit: a phase step of the fit is spread
// over this long.
constexpr double SteerSeconds = 2;

// Sums of one anchoring's points, relative to its first point (so that doubles keep their
// precision across long pauses).
struct TSums {
    std::int64_t Frame0 = 0;
    TMonoNs Time0 = 0;
    double N = 0, X = 0, Y = 0, XX = 0, XY = 0;
    std::int64_t Span = 0;

    double CentredXX() const { return XX - X * X / N; }
    double CentredXY() const { return XY - X * Y / N; }
};

} // namespace

void TFrameClock::Reset(int Rate) noexcept
{
    FRate = Rate;
    FNominalNsPerFrame = 1e9 / Rate;
    FFitNsPerFrame = FNominalNsPerFrame;
    FWantNsPerFrame = FNominalNsPerFrame;
    FTurnWanted = true; // the owner's published rate goes back to nominal too
    FSegment = {0, 0, FNominalNsPerFrame};
    FBefore = FSegment;
    FAnchored = false;
    FPlaced = false;
    FCount = 0;
    FNext = 0;
}

// audio thread: the mapping goes on at its rate from Point, which begins a new run of points.
void TFrameClock::Restart(TPoint Point) noexcept
{
    ++FEpoch;
    Point.Epoch = FEpoch;
    AddPoint(Point);
    FWindows = 0;
    FSegment = {Point.Frame, Point.Time, FSegment.NsPerFrame};
    FBefore = FSegment;
    FAnchored = true;
    FPlaced = false;
    FWindowStart = Point.Frame;
    FWindowMin = INT64_MAX;
    FWindowCount = 0;
}

// audio thread
void TFrameClock::AddPoint(TPoint Point) noexcept
{
    FPoints[FNext] = Point;
    FNext = (FNext + 1) % MaxPoints;
    FCount = std::min(FCount + 1, MaxPoints);
}

// audio thread
void TFrameClock::Observe(std::int64_t Frame, TMonoNs DacTime) noexcept
{
    Note(Frame, DacTime);
    if (FTurnWanted)
        TurnAt(DacTime);
}

// audio thread
void TFrameClock::Note(std::int64_t Frame, TMonoNs DacTime) noexcept
{
    if (!FAnchored) {
        Restart({Frame, DacTime, 0});
        return;
    }
    const TMonoNs error = DacTime - TimeAt(Frame);
    ++FWindowCount;
    if (error < FWindowMin) {
        FWindowMin = error;
        FWindowPoint = {Frame, DacTime, FEpoch};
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
    AddPoint(FWindowPoint);
    ++FWindows;
    FWindowStart = Frame;
    FWindowMin = INT64_MAX;
    FWindowCount = 0;
    Fit(Frame);
}

// audio thread: the least-squares line through the windows' earliest observations, one rate
// for all and a phase for each anchoring's run of points; until the runs span a second the
// rate stays as it was. The mapping takes the line's phase at once while it settles after
// anchoring with no sound on it, and is steered towards it at Frame (the present) after that.
void TFrameClock::Fit(std::int64_t Frame) noexcept
{
    double centredXX = 0, centredXY = 0;
    std::int64_t span = 0;
    TSums run;
    const std::size_t oldest = (FNext + MaxPoints - FCount) % MaxPoints;
    int epoch = FPoints[oldest].Epoch;
    for (std::size_t k = 0; k < FCount; ++k) {
        const TPoint& point = FPoints[(oldest + k) % MaxPoints];
        if (k == 0 || point.Epoch != epoch) {
            if (k > 0) {
                centredXX += run.CentredXX();
                centredXY += run.CentredXY();
                span += run.Span;
            }
            run = {point.Frame, point.Time};
            epoch = point.Epoch;
        }
        const double x = static_cast<double>(point.Frame - run.Frame0);
        const double y = static_cast<double>(point.Time - run.Time0);
        run.N += 1;
        run.X += x;
        run.Y += y;
        run.XX += x * x;
        run.XY += x * y;
        run.Span = point.Frame - run.Frame0;
    }
    centredXX += run.CentredXX();
    centredXY += run.CentredXY();
    span += run.Span;
    if (span >= FRate && centredXX > 0)
        FFitNsPerFrame = Bounded(centredXY / centredXX);
    // The newest run's line, at Frame.
    const double x = static_cast<double>(Frame - run.Frame0) - run.X / run.N;
    const TMonoNs fitted = run.Time0 + std::llround(run.Y / run.N + FFitNsPerFrame * x);
    if (FWindows <= QuickWindows && !FPlaced) {
        FSegment = {Frame, fitted, FSegment.NsPerFrame};
        FBefore = FSegment;
        Want(FFitNsPerFrame);
        return;
    }
    // With sounds on it, the mapping goes on without a jump and meets the fit by its rate,
    // so clicks spaced by the device's milliseconds (at this rate, which is published) stay
    // whole milliseconds of frames apart while the fit's phase moves.
    Want(Bounded(FFitNsPerFrame + static_cast<double>(fitted - TimeAt(Frame)) / (SteerSeconds * FRate)));
}

// audio thread
void TFrameClock::Want(double NsPerFrame) noexcept
{
    FWantNsPerFrame = NsPerFrame;
    FTurnWanted = NsPerFrame != FSegment.NsPerFrame;
}

// audio thread: the mapping is continuous at the turn, so no frame before it moves.
void TFrameClock::TurnAt(TMonoNs At) noexcept
{
    FTurnWanted = false;
    if (!FAnchored) {
        FSegment.NsPerFrame = FWantNsPerFrame;
        FBefore = FSegment;
        return;
    }
    const std::int64_t frame = FrameAt(std::max(At, FSegment.Time));
    FBefore = FSegment;
    FSegment = {frame, TimeAt(frame), FWantNsPerFrame};
}

double TFrameClock::Bounded(double NsPerFrame) const noexcept
{
    return std::clamp(NsPerFrame, FNominalNsPerFrame * (1 - MaxDeviceRateDeviation),
                      FNominalNsPerFrame * (1 + MaxDeviceRateDeviation));
}

TMonoNs TFrameClock::TimeAt(std::int64_t Frame) const noexcept
{
    const TSegment& piece = Frame >= FSegment.Frame ? FSegment : FBefore;
    return piece.Time + std::llround(static_cast<double>(Frame - piece.Frame) * piece.NsPerFrame);
}

std::int64_t TFrameClock::FrameAt(TMonoNs Time) const noexcept
{
    const TSegment& piece = Time >= FSegment.Time ? FSegment : FBefore;
    return piece.Frame + std::llround(static_cast<double>(Time - piece.Time) / piece.NsPerFrame);
}

// audio thread
std::int64_t TFrameClock::Place(TMonoNs Time) noexcept
{
    FPlaced = true;
    return FrameAt(Time);
}
