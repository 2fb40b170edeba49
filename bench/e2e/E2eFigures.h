#pragma once
// The figures of one run, worked out from what the recording holds and what the probes saw.
//
//   onsets come from the audio: each click's first frame in the recording. They are paired, in
//   order, with the ticks that asked for a click (each tick's expected onset is its firing time
//   plus the fixed output delay, on the recording's true timeline).
//   IOI error: the frames between two consecutive onsets minus what the timer was programmed for
//   (the tick count between them times the integer-millisecond interval, 48 frames per ms).
//   drift: how far the onsets of the run's last tenth lie off the programmed grid, against those
//   of its first tenth (medians).
//   firing lateness: the worker's spin end against the deadline (the previous firing + interval);
//   a tick whose spin ended in a later millisecond than the deadline's is moved by the timer.
//   hand-over: the spin end to OnTimer beginning on the GUI thread.
//   placement: the onset against firing time + fixed delay (where the engine was asked to put it).
//   latency: the true time the onset is heard minus the moment its tick fired.

#include "E2eRun.h"

#include <cstdint>
#include <string>
#include <vector>

struct TSpread {
    double P50 = 0, P99 = 0, Max = 0;
};

struct TE2eFigures {
    int Ticks = 0;
    int Clicks = 0;      // onsets paired with a tick
    int Unpaired = 0;    // ticks that asked for a click with no onset near, plus onsets no tick asked for
    int BadMatches = 0;  // onsets that match no click sound well (residual over 1 %)
    TSpread IoiFrames;   // |IOI error|
    double DriftUs = 0;
    double RunSeconds = 0;
    TSpread LatenessUs;  // firing lateness
    int Moved = 0;       // ticks the timer moved (fired in a later millisecond than the deadline's)
    int MovedMaxMs = 0;
    int Held = 0;        // of them, moved by the timer's rule: the tick before returned too late for
    int HeldMaxMs = 0;   // the sleep to end by the deadline; the rest: the spin was preempted
    TSpread HandOverUs;
    TSpread PlacementFrames; // |placement error|, after its median (a fixed phase) is taken off
    double PlacementMedian = 0;
    int LateRequests = 0;    // clicks the engine got later than it could still place them
    TSpread TimerShare;      // |IOI error| from moved ticks alone, frames
    TSpread PlacementShare;  // |IOI error| from placement alone, frames
    TSpread LatencyMs;
    std::int64_t Underruns = 0;

    // The run's first click against the others of its sound: what a stop before the run may
    // have done to it. Clicks of one sound are the same frames wherever they sound.
    struct TFirstClick {
        bool Present = false;     // the first tick that asked for a click has its onset
        int Others = 0;           // the other clicks of its sound in the run, which it is held against
        double PeakDb = 0;        // its peak against their median peak
        int Frames = 0;           // frames compared with the one of median peak, from the onsets on
        int FramesOff = 0;        // of them, those off by more than 1 % of that click's peak
        double Interval = 0;      // frames to the second click, minus the programmed interval
        double SoundInterval = 0; // the same for the other clicks of its sound (median): its onset's own offset
        double Placement = 0;     // against the run's median placement
    } First;

    static TE2eFigures Of(const TRunResult& Run);
};
