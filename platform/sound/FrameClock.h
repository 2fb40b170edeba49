#pragma once
// Maps output frames to monotonic time and back, from what the output observes at each
// callback. Runs on the audio thread only: arithmetic, no locks, no allocation.
//
// The observations are late by the callback's wake-up jitter and never early, so the
// clock follows their lower envelope: each quarter second (and at least 16 callbacks)
// keeps its earliest observation, and a straight line is fitted through the last 64 of
// those (16 seconds with small blocks), which averages out the envelope's own wander and
// tracks a device clock that runs slightly off its nominal rate. The points of earlier
// anchorings (before a pause or an underrun) keep counting for the line's rate, each run
// of them with a phase of its own, so a pause costs the fit nothing but its phase.
//
// Right after it anchors, and until a sound is placed on it, the mapping is that line;
// once a sound has been placed it never jumps: it meets the line by its rate over two
// seconds, so that clicks spaced by the device's milliseconds stay a whole number of
// frames apart while the line's phase moves. Its rate changes only at a turn, from a
// moment the owner names: the moment the millisecond clock turns to the same rate, plus
// the output's delay, so that the two agree on every interval across the turn (a rate
// taken from a moment in the past would move the clicks requested before the millisecond
// clock turned). Within a window the mapping does not change, so the buffer size adds no
// jitter to the clicks. A jump far beyond jitter (an underrun, a stalled device)
// re-anchors at once. The clock never reads the wall clock, so a step of the system time
// cannot move a click.

#include "MonoTime.h"

#include <array>
#include <cstddef>
#include <cstdint>

class TFrameClock {
public:
    void Reset(int Rate) noexcept;
    // The frames stood still for a while (a paused output): the next observation anchors
    // the mapping anew, at the rate it had; the fit keeps its points for its rate.
    void Resume() noexcept { FAnchored = false; }

    // Frame is heard at about DacTime (monotonic), observed no earlier than the truth.
    // Observe turns the mapping at once, from this frame on, whenever the fit asks for
    // another rate; Note leaves the turn to the owner (TurnWanted, TurnAt).
    void Observe(std::int64_t Frame, TMonoNs DacTime) noexcept;
    void Note(std::int64_t Frame, TMonoNs DacTime) noexcept;
    // Whether the mapping waits to turn to Rate(); TurnAt turns it there from monotonic
    // moment At on (at the latest turn's moment if At lies before it).
    bool TurnWanted() const noexcept { return FTurnWanted; }
    void TurnAt(TMonoNs At) noexcept;

    TMonoNs TimeAt(std::int64_t Frame) const noexcept;
    // The frame heard nearest to Time.
    std::int64_t FrameAt(TMonoNs Time) const noexcept;
    // FrameAt for a sound that starts there: from now until it anchors anew, the mapping
    // never jumps.
    std::int64_t Place(TMonoNs Time) noexcept;
    // How many times as fast as nominal ones the mapping takes the device's frames to go by,
    // once it has turned to what it asks for (1 until fitted).
    double Rate() const noexcept { return FNominalNsPerFrame / FWantNsPerFrame; }

private:
    struct TPoint {
        std::int64_t Frame = 0;
        TMonoNs Time = 0;
        int Epoch = 0; // which anchoring it belongs to
    };
    // A straight piece of the mapping, from Frame (heard at Time) on.
    struct TSegment {
        std::int64_t Frame = 0;
        TMonoNs Time = 0;
        double NsPerFrame = 0;
    };
    static constexpr std::size_t MaxPoints = 64; // 16 s of windows

    void Restart(TPoint Point) noexcept;
    void AddPoint(TPoint Point) noexcept;
    void CloseWindow(std::int64_t Frame) noexcept;
    void Fit(std::int64_t Frame) noexcept;
    void Want(double NsPerFrame) noexcept;
    double Bounded(double NsPerFrame) const noexcept;

    int FRate = 48000;
    double FNominalNsPerFrame = 0;
    double FFitNsPerFrame = 0;  // the fit's, kept when the clock anchors anew
    double FWantNsPerFrame = 0; // what the mapping turns to next
    bool FTurnWanted = false;
    // The mapping: the piece since the latest turn, and the one before it (for requests
    // made before the turn's moment).
    TSegment FSegment;
    TSegment FBefore;
    bool FAnchored = false;
    bool FPlaced = false; // a sound was placed since the mapping anchored

    std::array<TPoint, MaxPoints> FPoints{};
    std::size_t FCount = 0;
    std::size_t FNext = 0;
    int FEpoch = 0;
    int FWindows = 0; // since the mapping anchored

    std::int64_t FWindowStart = 0;
    TMonoNs FWindowMin = 0;
    int FWindowCount = 0;
    TPoint FWindowPoint;
};
