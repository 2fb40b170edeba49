#pragma once
// The margin an output's fixed delay keeps for starts that reach its audio thread late: a
// GUI thread held by a repaint or a slow dialog, a busy machine. A start later than the
// margin reaches the audio thread after its frame was written and plays at once, late; a
// larger margin places it exactly but makes every click heard that much later.
//
// So the margin follows what the stream's runs (an uncork to the next cork) showed: the
// next run gets a margin that would have placed every start of the last few runs on its
// frame, with a millisecond to spare, never below Floor and never above Cap. It changes
// only between runs: a delay that changed while clicks play would move them. A freak
// stall raises it for a few runs at most: once Remembered runs have passed without
// needing it, it is back to what they needed.

#include "AudioOutput.h"

#include <array>
#include <atomic>
#include <cstddef>

class TLateMargin {
public:
    // What the write requests' wake-up jitter and a hand-over of a millisecond or two need.
    static constexpr TMonoNs Floor = 6'000'000;
    // A GUI thread held 20 ms still places its click exactly, at a latency of about 40 ms on a
    // 15 ms buffer; a longer hold is a stall to play through late, not to wait for at every click.
    static constexpr TMonoNs Cap = 20'000'000;
    static constexpr TMonoNs Headroom = 1'000'000;
    static constexpr std::size_t Remembered = 4;

    // Any thread: the margin of the run playing now, or of the next one.
    TMonoNs Margin() const noexcept { return FMargin.load(std::memory_order_relaxed); }
    // Audio thread, as a run ends: the margin the next run plays with. A run that started
    // nothing shows nothing and is not counted.
    void EndRun(const TLateness& Run) noexcept;

    // Any thread: how often the margin grew; of the last rise, how late the clicks of the
    // run that made it came at most (beyond the margin they had), and that margin.
    int Raises() const noexcept { return FRaises.load(std::memory_order_acquire); }
    TMonoNs LastLate() const noexcept { return FLastLate.load(std::memory_order_relaxed); }
    TMonoNs LastFrom() const noexcept { return FLastFrom.load(std::memory_order_relaxed); }

private:
    // Audio thread: the margin each of the last runs would have needed.
    std::array<TMonoNs, Remembered> FNeeds{};
    std::size_t FRuns = 0;
    std::atomic<TMonoNs> FMargin{Floor};
    std::atomic<TMonoNs> FLastLate{0};
    std::atomic<TMonoNs> FLastFrom{0};
    std::atomic<int> FRaises{0};
};
