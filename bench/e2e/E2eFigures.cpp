/*
 * Turns one finished run into timing and sound figures, reading the run's ticks, calls, onsets and
 * recording without changing them. Pairing comes first, because the counts of clicks, the
 * placement, latency and interval errors, the drift and the first click's figures are all taken
 * from that one list of tick and onset pairs. Lateness, moved ticks and hand-over need no pairs
 * and come straight from the tick records. Distances on the recording are counted in frames at 48
 * per millisecond, while the tick times are nanoseconds.
 */
#include "E2eFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double FramesPerMs = 48.0;
constexpr double UsPerFrame = 1000.0 / FramesPerMs;

// Sorts its own copy, so the caller's order stays. A quantile is the element at index Q times the
// count, rounded down and capped at the last: 200 values give indexes 100, 198 and 199, while 10
// values give 5, 9 and 9, so P99 equals the maximum in short runs. No values give zeros.
TSpread SpreadOf(std::vector<double> Values)
{
    if (Values.empty())
        return {};
    std::sort(Values.begin(), Values.end());
    auto at = [&](double Q) {
        return Values[std::min(Values.size() - 1, static_cast<std::size_t>(Q * static_cast<double>(Values.size())))];
    };
    return {at(0.50), at(0.99), Values.back()};
}

// For an even count this is the upper of the two middle values, not their mean: of 4 values, the
// third smallest. It is therefore a value that really occurred. An empty list gives 0.
double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(Values.size() / 2), Values.end());
    return Values[Values.size() / 2];
}

struct TPair {
    std::size_t Tick;
    std::int64_t Onset;
    double Placement; // frames
};

// Pairs each tick that asked for a click with the nearest onset, in order, within half the
// interval (clicks are at least one interval apart).
std::vector<TPair> Pair(const TRunResult& Run, int& Unpaired)
{
    const TRecording& tape = *Run.Recording;
    // Half the interval in frames, for example 3000 for 125 ms. Dividing by 2.0 keeps the half
    // millisecond of an odd interval.
    const double window = Run.Interval / 2.0 * FramesPerMs;
    std::vector<TPair> pairs;
    std::size_t next = 0;
    int unpairedTicks = 0;
    for (std::size_t k = 0; k < Run.Ticks.size(); ++k) {
        if (Run.Ticks[k].Call < 0)
            continue;
        const TMonoNs when = Run.Calls[static_cast<std::size_t>(Run.Ticks[k].Call)].When;
        const double expected = static_cast<double>(tape.FrameOf(when + Run.Delay));
        // Onsets too early for this tick are passed for good, since later ticks expect later
        // frames. As next only moves forward, no onset is paired twice.
        while (next < Run.Onsets.size() && static_cast<double>(Run.Onsets[next].Frame) < expected - window)
            ++next;
        // An onset beyond the window is not consumed, so it stays available to the ticks that
        // follow.
        if (next < Run.Onsets.size() && std::abs(static_cast<double>(Run.Onsets[next].Frame) - expected) <= window) {
            pairs.push_back({k, Run.Onsets[next].Frame, static_cast<double>(Run.Onsets[next].Frame) - expected});
            ++next;
        } else {
            ++unpairedTicks;
        }
    }
    // Adds both kinds of miss: with 10 asking ticks, 9 onsets and 8 pairs, 2 ticks and 1 onset are
    // left over, which makes 3.
    Unpaired = unpairedTicks + static_cast<int>(Run.Onsets.size() - pairs.size());
    return pairs;
}

// How far the onsets of the last tenth of the run lie from the programmed grid, against those of
// the first tenth: medians, so that one late click at either end does not decide it.
double DriftFrames(const std::vector<TPair>& Pairs, std::uint16_t Interval)
{
    if (Pairs.size() < 2)
        return 0;
    std::vector<double> offGrid;
    for (const TPair& pair : Pairs) {
        // Measured by tick number, not by position in the list, so silent or unpaired ticks in
        // between don't count as drift.
        const double programmed = static_cast<double>(pair.Tick - Pairs.front().Tick) * Interval * FramesPerMs;
        offGrid.push_back(static_cast<double>(pair.Onset - Pairs.front().Onset) - programmed);
    }
    // At least one pair from each end, so two pairs already give a figure; 25 pairs give 2 from
    // each end.
    const auto tenth = static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, offGrid.size() / 10));
    return Median({offGrid.end() - tenth, offGrid.end()}) - Median({offGrid.begin(), offGrid.begin() + tenth});
}

// A click's frames in the recording, from its onset until the next onset or the longest sound.
struct TClickSpan {
    const float* Samples;
    std::int64_t Frames;
    int Channels;

    // Reads the first channel of the interleaved samples only; Frame must lie from 0 up to Frames.
    float At(std::int64_t Frame) const { return Samples[Frame * Channels]; }
    float Peak() const
    {
        float peak = 0;
        for (std::int64_t i = 0; i < Frames; ++i)
            peak = std::max(peak, std::fabs(At(i)));
        return peak;
    }
};

// The span points into the run's recording and must not outlive it. Stopping at the first later
// onset relies on the onsets being in ascending frame order.
TClickSpan SpanOf(const TRunResult& Run, std::int64_t Onset)
{
    constexpr std::int64_t LongestSound = 2400; // 50 ms: the default sounds are 25-50 ms long
    const TRecording& tape = *Run.Recording;
    std::int64_t end = std::min(Onset + LongestSound, tape.Frames.load());
    for (const auto& onset : Run.Onsets) {
        if (onset.Frame > Onset) {
            end = std::min(end, onset.Frame);
            break;
        }
    }
    return {tape.Samples.data() + Onset * tape.Channels, end - Onset, tape.Channels};
}

double Db(double Ratio)
{
    // The floor keeps the logarithm finite: a ratio of 0 gives -180 dB, and 0.5 gives about -6.
    return 20 * std::log10(std::max(Ratio, 1e-9));
}

TE2eFigures::TFirstClick FirstClickOf(const TRunResult& Run, const std::vector<TPair>& Pairs)
{
    TE2eFigures::TFirstClick first;
    const auto asked = std::find_if(Run.Ticks.begin(), Run.Ticks.end(), [](const TTickRecord& T) { return T.Call >= 0; });
    // The first pair may belong to a later tick when the first click was not found; the figures
    // then keep their defaults and Present stays false.
    if (Pairs.empty() || asked == Run.Ticks.end() || Pairs.front().Tick != static_cast<std::size_t>(asked - Run.Ticks.begin()))
        return first;
    first.Present = true;
    auto nameOf = [&](const TPair& Pair) { return Run.Calls[static_cast<std::size_t>(Run.Ticks[Pair.Tick].Call)].Name; };
    // Needs a pair after J; both callers check that first.
    auto intervalError = [&](std::size_t J) {
        const double programmed = static_cast<double>(Pairs[J + 1].Tick - Pairs[J].Tick) * Run.Interval * FramesPerMs;
        return static_cast<double>(Pairs[J + 1].Onset - Pairs[J].Onset) - programmed;
    };
    std::vector<double> placements;
    for (const TPair& pair : Pairs)
        placements.push_back(pair.Placement);
    first.Placement = Pairs.front().Placement - Median(placements);
    if (Pairs.size() > 1)
        first.Interval = intervalError(0);

    std::vector<std::pair<float, std::size_t>> others; // peak, pair
    std::vector<double> soundIntervals;
    for (std::size_t j = 1; j < Pairs.size(); ++j) {
        if (nameOf(Pairs[j]) != nameOf(Pairs.front()))
            continue;
        // The pair's index travels with the peak, so that after sorting the click of median peak
        // can be found again.
        others.emplace_back(SpanOf(Run, Pairs[j].Onset).Peak(), j);
        if (j + 1 < Pairs.size())
            soundIntervals.push_back(intervalError(j));
    }
    first.Others = static_cast<int>(others.size());
    // With no other click of this sound, the placement and interval figures set above still stand
    // and the rest stay 0.
    if (others.empty())
        return first;
    first.SoundInterval = Median(soundIntervals);
    std::sort(others.begin(), others.end());
    const auto [peak, middle] = others[others.size() / 2];
    const TClickSpan click = SpanOf(Run, Pairs.front().Onset);
    const TClickSpan reference = SpanOf(Run, Pairs[middle].Onset);
    first.PeakDb = Db(click.Peak() / peak);
    // Only the frames both spans have are compared, as either may be cut short by a following
    // onset or the end of the recording.
    first.Frames = static_cast<int>(std::min(click.Frames, reference.Frames));
    for (std::int64_t i = 0; i < first.Frames; ++i)
        first.FramesOff += std::fabs(click.At(i) - reference.At(i)) > 0.01f * peak ? 1 : 0;
    return first;
}

} // namespace

TE2eFigures TE2eFigures::Of(const TRunResult& Run)
{
    TE2eFigures f;
    f.Ticks = static_cast<int>(Run.Ticks.size());
    f.RunSeconds = Run.Seconds;
    f.Underruns = Run.Recording->LateBlocks.load();
    const std::vector<TPair> pairs = Pair(Run, f.Unpaired);
    f.Clicks = static_cast<int>(pairs.size());
    for (const auto& onset : Run.Onsets)
        f.BadMatches += onset.Residual > 0.01 ? 1 : 0;

    std::vector<double> lateness, handOver;
    // Starts at the second tick, since a deadline is reckoned from the tick before.
    for (std::size_t k = 1; k < Run.Ticks.size(); ++k) {
        const TTickRecord& tick = Run.Ticks[k];
        const TMonoNs deadline = tick.Deadline;
        lateness.push_back(static_cast<double>(tick.Fired - deadline) / 1000.0);
        // Milliseconds past the programmed reading: after 1000 with an interval of 125, a reading
        // of 1127 gives 2. On time gives 0, and early is negative.
        const int moved = static_cast<std::int32_t>(tick.Reading - (Run.Ticks[k - 1].Reading + Run.Interval));
        if (moved <= 0)
            continue;
        ++f.Moved;
        f.MovedMaxMs = std::max(f.MovedMaxMs, moved);
        // The worker sleeps to its margin before the deadline from wherever the tick before
        // returned: the timer's own rule moves a tick only when that return came after the deadline.
        if (Run.Ticks[k - 1].Returned >= deadline) {
            ++f.Held;
            f.HeldMaxMs = std::max(f.HeldMaxMs, moved);
        }
    }
    for (const auto& tick : Run.Ticks)
        handOver.push_back(static_cast<double>(tick.Delivered - tick.Fired) / 1000.0);
    f.LatenessUs = SpreadOf(lateness);
    f.HandOverUs = SpreadOf(handOver);

    std::vector<double> placements, latency;
    for (const auto& pair : pairs) {
        placements.push_back(pair.Placement);
        latency.push_back(static_cast<double>(Run.Recording->FrameTime(pair.Onset) - Run.Ticks[pair.Tick].Fired) / 1e6);
    }
    f.PlacementMedian = Median(placements);
    std::vector<double> placementDev;
    for (double p : placements) {
        placementDev.push_back(std::fabs(p - f.PlacementMedian));
        // The sign counts here, unlike in the spread: only a click more than 1.5 frames later than
        // the median is counted, not an early one.
        f.LateRequests += p - f.PlacementMedian > 1.5 ? 1 : 0;
    }
    f.PlacementFrames = SpreadOf(placementDev);
    f.LatencyMs = SpreadOf(latency);

    std::vector<double> ioi, timerShare, placementShare;
    for (std::size_t j = 1; j < pairs.size(); ++j) {
        const TPair& a = pairs[j - 1];
        const TPair& b = pairs[j];
        // With one tick between them at 125 ms, 6000 frames are programmed. If the readings are
        // 126 ms apart, the timer's share is 48 frames; onsets 6049 apart then give an interval
        // error of 49.
        const double programmed = static_cast<double>(b.Tick - a.Tick) * Run.Interval * FramesPerMs;
        ioi.push_back(std::fabs(static_cast<double>(b.Onset - a.Onset) - programmed));
        // The unsigned 32-bit difference stays right when the reading wraps round between the two
        // ticks.
        const double fired = static_cast<std::uint32_t>(Run.Ticks[b.Tick].Reading - Run.Ticks[a.Tick].Reading) * FramesPerMs;
        timerShare.push_back(std::fabs(fired - programmed));
        placementShare.push_back(std::fabs(b.Placement - a.Placement));
    }
    f.IoiFrames = SpreadOf(ioi);
    f.TimerShare = SpreadOf(timerShare);
    f.PlacementShare = SpreadOf(placementShare);
    f.DriftUs = DriftFrames(pairs, Run.Interval) * UsPerFrame;
    f.First = FirstClickOf(Run, pairs);
    return f;
}
