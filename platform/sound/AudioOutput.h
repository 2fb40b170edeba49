#pragma once
// The seam between the sound engine and whatever turns samples into sound: PortAudio,
// a null output that keeps time without a device, or an offline output that a test
// pulls frame by frame.

#include "MonoTime.h"

#include <cstdint>
#include <string>

// How late the GUI thread's starts reached the audio thread against the frames they were
// placed on: by how much the delay fell short for the worst of them (negative: how much of
// it was left even for that one), and how many there were.
struct TLateness {
    TMonoNs Worst = 0;
    int Starts = 0;
};

// Fills output blocks. Render runs on the output's audio thread: it must not lock,
// allocate, log, throw or touch files.
class TAudioSource {
public:
    virtual ~TAudioSource() = default;
    // Writes Frames interleaved frames to Out. DacTime is the monotonic time at which the
    // first of them is heard, as the output observes it (late by its wake-up jitter).
    virtual void Render(float* Out, int Frames, TMonoNs DacTime) noexcept = 0;

    // Audio thread: whether a sound plays or waits to start, so that an output may pause
    // its stream while nothing has sounded for a while.
    virtual bool Sounding() const noexcept { return false; }
    // Audio thread: the output's frames stood still (a paused stream) and play on from the
    // next block, heard Delay after their request as from now.
    virtual void Resume(TMonoNs Delay) noexcept { static_cast<void>(Delay); }
    // A descriptor that becomes readable when a sound or a silence is asked for (-1: none),
    // so that a paused output knows to play again and one that writes ahead knows to write
    // again. Valid for the source's lifetime.
    virtual int WakeHandle() const noexcept { return -1; }
    // Audio thread: whether a sound was asked for that the source has not taken yet (a
    // paused output plays again for a sound, not for a silence).
    virtual bool SoundAsked() const noexcept { return true; }
    // Audio thread, while a paused output stays paused: takes the silences asked for since,
    // up to the first sound, so that they do not fill the requests' queue.
    virtual void TakeSilences() noexcept {}
    // Audio thread, for an output that writes ahead of what is heard: the last Changeable
    // frames rendered may still be written again, and the next frame to render is heard at
    // DacTime. Takes the requests that came and returns how many of the last frames rendered
    // they change (at most Changeable): the output renders those again, from the first of
    // them, and writes them over what it wrote. Once an output has called this, Render takes
    // no requests itself. A request placed before what may still change plays from the
    // first frame that may.
    virtual std::int64_t Revise(std::int64_t Changeable, TMonoNs DacTime) noexcept
    {
        static_cast<void>(Changeable);
        static_cast<void>(DacTime);
        return 0;
    }
    // Audio thread: how late the starts taken since the last call came, so that an output
    // may widen the margin of its delay for its next run (see TLateMargin).
    virtual TLateness TakeLateness() noexcept { return {}; }
};

class TAudioOutput {
public:
    virtual ~TAudioOutput() = default;

    virtual int Rate() const = 0;
    virtual int Channels() const = 0;
    // The fixed time from a start request to its first sample being heard: long enough
    // that a request made at the moment it names always reaches the callback in time.
    virtual TMonoNs OutputDelay() const = 0;
    // What the one line on standard error calls this output.
    virtual std::string Name() const = 0;

    // Starts pulling blocks from Source until Stop. Throws Exception when the output fails to start.
    virtual void Start(TAudioSource& Source) = 0;
    virtual void Stop() = 0;
    // False once the output has failed or disappeared while running.
    virtual bool Healthy() const = 0;
    // Once not healthy: what happened, to follow the output's name in a sentence.
    virtual std::string Failure() const { return "stopped working"; }
    // What benchmarks print about the output beyond its name (the buffer it was granted, say).
    virtual std::string Details() const { return {}; }
    // Something the user should hear of once (said on standard error after "cadentix: "),
    // or nothing; asked for now and then by the thread that watches the output's health.
    virtual std::string TakeNotice() { return {}; }
};
