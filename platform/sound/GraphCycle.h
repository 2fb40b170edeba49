#pragma once
// What the sound server's timing replies show of the graph that reads the stream. PipeWire's
// graph takes a whole quantum of every stream at each of its cycles, so the read index a
// reply gives steps by whole quanta (1024 frames, 21.3 ms, with Debian's quantum for virtual
// machines): after an uncork the stream plays only from the graph's next cycle, up to a
// quantum later, and a reply tells where the stream is no better than how long after the
// cycle it came. Runs on the audio thread only: arithmetic, no locks, no allocation.
//
// The quantum comes from replies close after one another (the first ones after an uncork, a
// millisecond apart), between which the graph can have run one cycle at most: the greatest
// common divisor of the last few steps between such replies. Replies far apart show nothing
// of it: those asked at each write request come a fixed number of cycles apart (the server
// asks for frames once a cycle has left room for a request: every third cycle at 1024 frames).
// A server that reads on in steps of any size (PulseAudio), a graph at another rate than the
// stream's (whose cycles take 1114 or 1115 of its frames) or a cycle that took less than a
// quantum (the stream ran dry) show none, or leave the one known as it was; until one is known
// a long cycle is assumed. It is kept from one run of the stream to the next.

#include "MonoTime.h"

#include <array>
#include <cstddef>
#include <cstdint>

class TGraphCycle {
public:
    // Replies this close (from the request before to the reply after a step of the read index)
    // have one cycle between them at most wherever a quantum is longer (pulse streams keep
    // the graph at 256 frames, 5.3 ms, or more); on this VM they came 1.5–7 ms apart.
    static constexpr TMonoNs CloseReplies = 6'000'000;
    // The quantum assumed until the replies have shown it: PipeWire's largest by default
    // (its clock.max-quantum), so that a first run waits long enough for any cycle.
    static constexpr std::int64_t AssumedQuantum = 2048;

    // The stream stood still (corked): the next reply begins a new run; the quantum stays.
    void Restart() noexcept;
    explicit TGraphCycle(int Rate = 48000) : FRate(Rate) {}

    // A reply of this run: the read index it gave (frames), when it was asked for, and when
    // it came.
    void Note(std::int64_t ReadFrame, TMonoNs AskedAt, TMonoNs Came) noexcept;

    // The frames of a cycle, as the latest steps showed them (0: not shown yet).
    std::int64_t Quantum() const noexcept { return FQuantum; }
    // The time of a cycle: the quantum's, or AssumedQuantum's until it is known.
    TMonoNs CycleTime() const noexcept;
    // How many steps of this run came between replies within CloseReplies.
    int CyclesShown() const noexcept { return FCyclesShown; }
    // How unsure this run's replies leave the moment frame 0 would have been heard (the
    // earliest of them, which the output takes): each says it came after the cycle that took
    // the frames before its read index, and a step of the read index says that the cycle came
    // after the request before it. INT64_MAX until the read index has stepped.
    TMonoNs Unsure() const noexcept;

private:
    static constexpr std::size_t Steps = 8;
    // Below this a step is a server reading on as it plays, not a graph's quantum.
    static constexpr std::int64_t SmallestQuantum = 16;

    void Learn() noexcept;

    int FRate;
    std::array<std::int64_t, Steps> FSteps{};
    std::size_t FCount = 0;
    std::size_t FNext = 0;
    std::int64_t FQuantum = 0;
    bool FHasLast = false;
    std::int64_t FLastFrame = 0;
    TMonoNs FLastAsked = 0;
    int FCyclesShown = 0;
    bool FStepped = false;
    TMonoNs FEarliest = 0; // frame 0's moment: no earlier than this, no later than FLatest
    TMonoNs FLatest = 0;
};
