#pragma once
// The audio-thread half of the sound engine: one voice at a time, each sound starting
// at the exact output frame its request names and cutting off the one before it there.
//
// Threads: two producers (the GUI thread and the loader thread) each own a command ring
// to the audio thread and a release ring back. The audio thread never frees a sound: it
// hands every sound it is done with back to the producer that sent it, which frees it
// at its next call. Render runs on the audio thread and only copies samples and counts
// frames. Reset and the destructor run only while no output pulls from the renderer.
//
// Writing ahead. An output that keeps frames queued ahead of what is heard calls Revise
// before it renders new frames: a request whose frame lies in what was rendered but may
// still change goes back to that frame, and from there the output renders again. Since a
// sound cuts off the one before it and supersedes the requests at or after its frame, what
// follows that frame depends on it alone, so the frames rendered again are those a request
// made before the first rendering would have given.
//
// The rate its frame clock fits to the output's device is published to a TClockRate (when one
// is given), for the millisecond clock to count the device's milliseconds: kept while the
// output pauses, nominal again when Reset makes way for another output.

#include "AudioOutput.h"
#include "ClockRate.h"
#include "AudioWake.h"
#include "FrameClock.h"
#include "SampleBuffer.h"
#include "SpscQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

using TSoundHandle = std::shared_ptr<const TSampleBuffer>;

enum class TProducer : int { Gui = 0, Loader = 1 };

// One sound that began to play: read by tests and benchmarks.
struct TOnsetRecord {
    std::uint64_t Seq = 0;
    std::int64_t Frame = 0;
    TMonoNs When = 0;
    bool Late = false; // its request reached the audio thread after its frame had passed
};

class TSoundRenderer final : public TAudioSource {
public:
    explicit TSoundRenderer(std::shared_ptr<TClockRate> ClockRate = nullptr);
    ~TSoundRenderer() override;
    TSoundRenderer(const TSoundRenderer&) = delete;
    TSoundRenderer& operator=(const TSoundRenderer&) = delete;

    // Output format and fixed delay. Only while no output runs; ends every sound.
    void Reset(int Rate, int Channels, TMonoNs Delay);

    // Producer thread P. Sound starts at When plus the output delay; a request with a
    // lower Seq than one already applied is dropped. False when the ring is full.
    bool Start(TProducer P, const TSoundHandle& Sound, std::uint64_t Seq, TMonoNs When);
    // Producer thread P: Sound takes the place of the one started with the same Seq, if
    // nothing newer came since and its start frame is still ahead; else it is dropped.
    bool Replace(TProducer P, const TSoundHandle& Sound, std::uint64_t Seq, TMonoNs When);
    // Producer thread P: at When plus the output delay, ends the sound playing then; the
    // starts waiting for a later frame are dropped, those before it still sound.
    bool Silence(TProducer P, std::uint64_t Seq, TMonoNs When);
    // Producer thread P: frees the sounds the audio thread is done with.
    void Collect(TProducer P);

    // audio thread
    void Render(float* Out, int Frames, TMonoNs DacTime) noexcept override;
    bool Sounding() const noexcept override { return FVoice.Sound || FPendingCount > 0; }
    void Resume(TMonoNs Delay) noexcept override;
    int WakeHandle() const noexcept override { return FWake.Handle(); }
    bool SoundAsked() const noexcept override;
    void TakeSilences() noexcept override;
    std::int64_t Revise(std::int64_t Changeable, TMonoNs DacTime) noexcept override;
    // The GUI thread's starts only: the loader's come after a decode, late by its length.
    TLateness TakeLateness() noexcept override;

    // One reader thread: the next sound that began, oldest first.
    bool NextOnset(TOnsetRecord& Record) { return FOnsets.Pop(Record); }

private:
    enum class TKind : std::uint8_t { Start, Replace, Silence };
    struct TCommand {
        TKind Kind = TKind::Start;
        TProducer From = TProducer::Gui;
        std::uint64_t Seq = 0;
        TMonoNs When = 0;
        TSoundHandle* Sound = nullptr; // owned by the producer; returned through its release ring
    };
    struct TVoice {
        TSoundHandle* Sound = nullptr; // none: a silence waiting for its frame
        TProducer From = TProducer::Gui;
        std::uint64_t Seq = 0;
        TMonoNs When = 0;
        std::int64_t Onset = 0;
        std::int64_t Position = 0;
        bool Late = false;
    };
    static constexpr std::size_t CommandCapacity = 64;
    static constexpr std::size_t MaxPending = 8;
    // Every sound a producer has out is in its command ring or held here, so a release
    // ring of this size never fills.
    static constexpr std::size_t ReleaseCapacity = 128;

    bool Send(TProducer P, const TCommand& Command);
    bool SendSound(TKind Kind, TProducer P, const TSoundHandle& Sound, std::uint64_t Seq, TMonoNs When);
    void Observe(TMonoNs DacTime) noexcept;
    void DrainAll() noexcept;
    void Drain(TProducer P) noexcept;
    void TakeSilences(TProducer P) noexcept;
    void Apply(const TCommand& Command) noexcept;
    void Schedule(const TCommand& Command) noexcept;
    void NoteLateness(std::int64_t Frames) noexcept;
    void Queue(const TVoice& Voice) noexcept;
    void Release(TSoundHandle* Sound, TProducer From) noexcept;
    void EndVoice() noexcept;
    void ClearPending() noexcept;
    void BeginPending() noexcept;
    void Fill(float* Out, std::int64_t Frames) noexcept;
    void FreeAll();
    void Steer(TMonoNs DacTime) noexcept;

    const std::shared_ptr<TClockRate> FClockRate;
    // Written before an output starts, read by the audio thread.
    int FRate = 48000;
    int FChannels = 2;
    TMonoNs FDelay = 0;
    // Audio thread only.
    TFrameClock FClock;
    std::int64_t FFrame = 0;    // the next frame to render
    std::int64_t FEnd = 0;      // the end of what was rendered (past FFrame while rendering again)
    std::int64_t FFloor = 0;    // the first frame the requests being taken may still change
    std::int64_t FObserved = -1; // the frame last given to the clock (-1: none since a pause)
    bool FRevised = false;      // the output takes the requests through Revise
    std::uint64_t FSoundsTaken = 0;
    std::uint64_t FLastSeq = 0;
    TVoice FVoice;
    std::array<TVoice, MaxPending> FPending{};
    std::size_t FPendingCount = 0;
    std::int64_t FWorstLate = 0; // frames, over FLateStarts starts since TakeLateness
    int FLateStarts = 0;

    std::array<TSpscQueue<TCommand, CommandCapacity>, 2> FCommands;
    std::array<TSpscQueue<TSoundHandle*, ReleaseCapacity>, 2> FReleases;
    TSpscQueue<TOnsetRecord, 256> FOnsets;
    TAudioWake FWake; // raised by the producers at every start and silence
    std::atomic<std::uint64_t> FSoundsSent{0};
};
