// Render and everything it calls run on the audio thread: no locks, no allocation, no
// logging, no files. Sounds are freed only by the producer threads.
#include "SoundRenderer.h"

#include "OutputDelay.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

std::size_t Index(TProducer P)
{
    return static_cast<std::size_t>(P);
}

} // namespace

TSoundRenderer::TSoundRenderer(std::shared_ptr<TClockRate> ClockRate) : FClockRate(std::move(ClockRate))
{
    FClock.Reset(FRate);
}

TSoundRenderer::~TSoundRenderer()
{
    FreeAll();
}

void TSoundRenderer::Reset(int Rate, int Channels, TMonoNs Delay)
{
    EndVoice();
    ClearPending();
    FRate = Rate;
    FChannels = Channels;
    FDelay = Delay;
    FClock.Reset(Rate);
    FFrame = FEnd = 0;
    FObserved = -1;
    FRevised = false;
    Steer(0);
}

bool TSoundRenderer::Start(TProducer P, const TSoundHandle& Sound, std::uint64_t Seq, TMonoNs When)
{
    return SendSound(TKind::Start, P, Sound, Seq, When);
}

bool TSoundRenderer::Replace(TProducer P, const TSoundHandle& Sound, std::uint64_t Seq, TMonoNs When)
{
    return SendSound(TKind::Replace, P, Sound, Seq, When);
}

bool TSoundRenderer::SendSound(TKind Kind, TProducer P, const TSoundHandle& Sound, std::uint64_t Seq, TMonoNs When)
{
    auto* held = new TSoundHandle(Sound);
    if (Send(P, {Kind, P, Seq, When, held})) {
        ++FSoundsSent;
        FWake.Raise();
        return true;
    }
    delete held;
    return false;
}

bool TSoundRenderer::Silence(TProducer P, std::uint64_t Seq, TMonoNs When)
{
    if (!Send(P, {TKind::Silence, P, Seq, When, nullptr}))
        return false;
    FWake.Raise(); // an output that writes ahead has its frame written already
    return true;
}

bool TSoundRenderer::Send(TProducer P, const TCommand& Command)
{
    Collect(P);
    return FCommands[Index(P)].Push(Command);
}

void TSoundRenderer::Collect(TProducer P)
{
    TSoundHandle* sound = nullptr;
    while (FReleases[Index(P)].Pop(sound))
        delete sound;
}

// audio thread
void TSoundRenderer::Render(float* Out, int Frames, TMonoNs DacTime) noexcept
{
    if (FFrame > FObserved) // frames rendered again were observed when first rendered
        Observe(DacTime);
    if (!FRevised) {
        FFloor = FFrame;
        DrainAll();
    }
    const std::int64_t end = FFrame + Frames;
    std::int64_t frame = FFrame;
    while (frame < end) {
        if (FPendingCount > 0 && FPending[0].Onset <= frame) {
            BeginPending();
            continue;
        }
        const std::int64_t until = FPendingCount > 0 ? std::min(end, FPending[0].Onset) : end;
        Fill(Out + (frame - FFrame) * FChannels, until - frame);
        frame = until;
    }
    FFrame = end;
    FEnd = std::max(FEnd, end);
}

// audio thread
void TSoundRenderer::Resume(TMonoNs Delay) noexcept
{
    FDelay = Delay;
    FClock.Resume();
    FObserved = -1;
}

// audio thread
bool TSoundRenderer::SoundAsked() const noexcept
{
    return FSoundsSent.load() != FSoundsTaken;
}

// audio thread, while the output is paused. Nothing sounds then, so a silence has nothing to
// end: it only orders the requests after it. Left queued, every tempo step of a slider
// dragged while stopped would take a place, and once the ring is full every click after is
// refused, and the output, woken by no sound, would never play again.
void TSoundRenderer::TakeSilences() noexcept
{
    TakeSilences(TProducer::Gui);
    TakeSilences(TProducer::Loader);
}

void TSoundRenderer::TakeSilences(TProducer P) noexcept
{
    auto& commands = FCommands[Index(P)];
    TCommand command;
    while (const TCommand* front = commands.Front()) {
        if (front->Kind != TKind::Silence)
            return; // a sound asked for: the output wakes for it and takes the rest in turn
        commands.Pop(command);
        FLastSeq = std::max(FLastSeq, command.Seq);
    }
}

// audio thread, between renderings (FFrame is FEnd)
std::int64_t TSoundRenderer::Revise(std::int64_t Changeable, TMonoNs DacTime) noexcept
{
    FRevised = true;
    if (FFrame > FObserved)
        Observe(DacTime);
    FFloor = FFrame - std::clamp<std::int64_t>(Changeable, 0, FFrame);
    DrainAll();
    return FEnd - FFrame;
}

// audio thread: the frame clock learns that FFrame is heard at DacTime.
void TSoundRenderer::Observe(TMonoNs DacTime) noexcept
{
    FClock.Note(FFrame, DacTime);
    FObserved = FFrame;
    Steer(DacTime);
}

// audio thread
void TSoundRenderer::DrainAll() noexcept
{
    Drain(TProducer::Gui);
    Drain(TProducer::Loader);
}

// audio thread
void TSoundRenderer::Drain(TProducer P) noexcept
{
    TCommand command;
    while (FCommands[Index(P)].Pop(command))
        Apply(command);
}

// audio thread
void TSoundRenderer::Apply(const TCommand& Command) noexcept
{
    const bool superseded = Command.Kind == TKind::Replace ? Command.Seq != FLastSeq : Command.Seq < FLastSeq;
    if (Command.Kind != TKind::Silence)
        ++FSoundsTaken;
    if (superseded) {
        Release(Command.Sound, Command.From);
        return;
    }
    FLastSeq = Command.Seq;
    if (Command.Kind == TKind::Silence) {
        Schedule(Command);
        return;
    }
    const TSampleBuffer& buffer = **Command.Sound;
    if (buffer.Rate() != FRate || buffer.Channels() != FChannels) {
        Release(Command.Sound, Command.From); // decoded for an output that is gone
        return;
    }
    Schedule(Command);
}

// audio thread: a newer request supersedes every one that would start at or after it; one
// whose frame was rendered already, but may still change, goes back to it.
void TSoundRenderer::Schedule(const TCommand& Command) noexcept
{
    TVoice voice;
    voice.Sound = Command.Sound;
    voice.From = Command.From;
    voice.Seq = Command.Seq;
    voice.When = Command.When;
    voice.Onset = FClock.Place(Command.When + FDelay);
    if (Command.Kind == TKind::Start && Command.From == TProducer::Gui)
        NoteLateness(FFloor - voice.Onset);
    if (voice.Onset < FFloor && Command.Kind == TKind::Replace) {
        Release(Command.Sound, Command.From); // the sound it would replace has begun
        return;
    }
    if (voice.Onset < FFloor) {
        voice.Onset = FFloor;
        voice.Late = voice.Sound != nullptr;
    }
    if (voice.Onset < FFrame) {
        EndVoice(); // what played there is cut off at the new frame, or superseded
        FFrame = voice.Onset;
    }
    Queue(voice);
}

// audio thread
void TSoundRenderer::NoteLateness(std::int64_t Frames) noexcept
{
    FWorstLate = FLateStarts == 0 ? Frames : std::max(FWorstLate, Frames);
    ++FLateStarts;
}

// audio thread
TLateness TSoundRenderer::TakeLateness() noexcept
{
    const TLateness run{FrameNs(FWorstLate, FRate), FLateStarts};
    FWorstLate = 0;
    FLateStarts = 0;
    return run;
}

// audio thread
void TSoundRenderer::Queue(const TVoice& Voice) noexcept
{
    while (FPendingCount > 0 && FPending[FPendingCount - 1].Onset >= Voice.Onset) {
        --FPendingCount;
        Release(FPending[FPendingCount].Sound, FPending[FPendingCount].From);
    }
    if (FPendingCount == MaxPending) {
        Release(FPending[0].Sound, FPending[0].From);
        std::move(FPending.begin() + 1, FPending.end(), FPending.begin());
        --FPendingCount;
    }
    FPending[FPendingCount++] = Voice;
}

// audio thread
void TSoundRenderer::Release(TSoundHandle* Sound, TProducer From) noexcept
{
    if (Sound)
        FReleases[Index(From)].Push(Sound); // cannot fill (see ReleaseCapacity)
}

// audio thread
void TSoundRenderer::EndVoice() noexcept
{
    Release(FVoice.Sound, FVoice.From);
    FVoice = TVoice{};
}

// audio thread
void TSoundRenderer::ClearPending() noexcept
{
    for (std::size_t i = 0; i < FPendingCount; ++i)
        Release(FPending[i].Sound, FPending[i].From);
    FPendingCount = 0;
}

// audio thread: the earliest waiting sound (or silence) cuts off the one playing.
void TSoundRenderer::BeginPending() noexcept
{
    EndVoice();
    FVoice = FPending[0];
    std::move(FPending.begin() + 1, FPending.begin() + FPendingCount, FPending.begin());
    --FPendingCount;
    if (!FVoice.Sound) {
        FVoice = TVoice{};
        return;
    }
    FOnsets.Push({FVoice.Seq, FVoice.Onset, FVoice.When, FVoice.Late}); // a full log drops records
}

// audio thread
void TSoundRenderer::Fill(float* Out, std::int64_t Frames) noexcept
{
    std::int64_t copied = 0;
    if (FVoice.Sound) {
        const TSampleBuffer& buffer = **FVoice.Sound;
        copied = std::min(Frames, buffer.Frames() - FVoice.Position);
        std::memcpy(Out, buffer.Data() + FVoice.Position * FChannels,
                    static_cast<std::size_t>(copied * FChannels) * sizeof(float));
        FVoice.Position += copied;
        if (FVoice.Position >= buffer.Frames())
            EndVoice();
    }
    std::fill(Out + copied * FChannels, Out + Frames * FChannels, 0.0f);
}

// audio thread, or the thread of Reset. A rate the frame clock asks for is published first, and
// the clock turns to it at the moment the millisecond clock does plus the delay: a click is placed
// at its tick's firing time plus the delay, so two ticks a whole number of the device's
// milliseconds apart land that many frames apart also when a turn falls between them. A rate
// refused (the turn to the one before is still ahead) goes at the next block. Without a rate to
// publish the clock turns from the block being rendered (heard at DacTime) on.
void TSoundRenderer::Steer(TMonoNs DacTime) noexcept
{
    if (!FClock.TurnWanted())
        return;
    if (!FClockRate) {
        FClock.TurnAt(DacTime);
        return;
    }
    if (const std::optional<TMonoNs> turn = FClockRate->Publish(FClock.Rate()))
        FClock.TurnAt(*turn + FDelay);
}

void TSoundRenderer::FreeAll()
{
    EndVoice();
    ClearPending();
    for (auto& commands : FCommands) {
        TCommand command;
        while (commands.Pop(command))
            delete command.Sound;
    }
    Collect(TProducer::Gui);
    Collect(TProducer::Loader);
}
