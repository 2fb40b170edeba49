#pragma once
// The real output on a PulseAudio server (PipeWire's included): one float32 stream on
// libpulse's threaded main loop.
//
// Writing ahead. Every write request wakes this program and the
// server, and a wake-up costs far more than the frames it carries; the server sends one for
// every request's worth it has played. So the stream keeps about 95 ms queued, filled 45 ms
// at a time, while the sink keeps only a few: what is queued but not yet taken by the sink
// may still be replaced (a write seeking back over it). A sound or a silence asked for
// wakes the stream's thread, which places it on its frame (the same fixed delay after its
// request as ever) and writes again from there: the wake-ups are the large requests and
// one per click, and the delay no longer waits behind the buffer.
//
// Threads. The main loop's thread is the audio thread: it runs every callback below
// with the loop's lock held, which no other thread of the program ever takes while the
// stream plays (only the constructor, Start, Stop and the destructor do, on the loader
// thread). The GUI thread reaches the stream only through the source's wake handle.
//
// Timing. Each write request renders its block for the moment the server will play its
// first frame: the monotonic time at which a timing reply arrived, plus the sink latency
// it gave, plus the frames written since the read index it gave, taking the earliest of
// the last 16 replies (one is asked for every 50 ms of frames written, a few at an
// uncork). A reply arrives after the server measured, so the times are never early, as
// the frame clock wants. The server's own time stamps are wall-clock times and are not
// used.
//
// PipeWire. Its graph takes the stream a quantum at a time (up to 21 ms with Debian's quantum
// for virtual machines), and after an uncork only from its next cycle: there the delay allows
// one cycle more for an uncork, of the quantum the timing replies showed (see TGraphCycle), and
// the first sounds after an uncork wait until the replies have shown when the cycle comes.
//
// Idle. After a few seconds with nothing sounding (3 s: under the 5 s after which a
// server suspends an idle device, so that it may) the stream is corked, which costs
// nothing; the next sound asked for uncorks it at once, and the fixed delay covers that.
//
// Running dry. A server kept from the processor longer than the buffer (a host that
// deschedules the machine's processors, say) plays on without our frames: a click
// falling there is cut. The delay must not change while clicks play, so a run that ran
// dry is followed, once corked, by a stream asked for twice the latency (at most twice
// over), and the next run plays with that buffer and delay; each step is said once.
// Writing ahead, the larger queue leaves the sink the same share, so the delay stays.
//
// Late starts. The delay's margin for starts that come late is set anew at every cork
// from how late the run's starts came (see TLateMargin); a rise is said once.

#include "AudioOutput.h"
#include "GraphCycle.h"
#include "LateMargin.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_io_event;
struct pa_defer_event;
struct pa_time_event;

class TPulseOutput final : public TAudioOutput {
public:
    // Connects to the server libpulse finds (PULSE_SERVER, the session's), never starting
    // one; the stream is corked once nothing has sounded for CorkAfter. Throws Exception
    // when no server answers or the stream cannot be made.
    explicit TPulseOutput(TMonoNs CorkAfter = 3'000'000'000);
    ~TPulseOutput() override;
    TPulseOutput(const TPulseOutput&) = delete;
    TPulseOutput& operator=(const TPulseOutput&) = delete;

    int Rate() const override { return FRate; }
    int Channels() const override { return FChannels; }
    TMonoNs OutputDelay() const override { return FDelay; }
    std::string Name() const override { return FName; }
    void Start(TAudioSource& Source) override;
    void Stop() override;
    bool Healthy() const override { return FHealthy.load(); }
    std::string Failure() const override;
    std::string Details() const override;
    std::string TakeNotice() override;

    // The buffer the server granted (its target length and the size of a request).
    TMonoNs BufferTime() const { return FBufferNs; }
    TMonoNs RequestTime() const { return FRequestNs; }
    // Whether the stream is corked now, and the underruns the server reported since the
    // silence played at the start (any thread; for tests and benchmarks).
    bool Corked() const { return FCorkedNow.load(); }
    int Underruns() const { return FUnderruns.load(); }
    // The latency asked of the server now (100 ms, doubled after each run that ran dry).
    TMonoNs AskedLatency() const { return FAskedNs.load(); }
    // The margin of the delay for late starts (see TLateMargin): this run's, or the next's
    // once corked.
    TMonoNs Margin() const { return FMargin.Margin(); }
    // Writing ahead: how long after the last uncork the first sound asked for was placed, and
    // how much sooner than the replies said the server may have played its frames then (the
    // quickest of their round trips, at most the uncork's allowance).
    TMonoNs UncorkPlacedAfter() const { return FPlacedAfter.load(); }
    TMonoNs UncorkUnsure() const { return FPlacedUnsure.load(); }

private:
    class TLock;
    struct TCallbacks; // libpulse's callbacks, forwarding to the members below

    void Connect();
    void OpenStream();
    bool MakeStream() noexcept;
    void DropStream() noexcept;
    void WaitUntil(const std::function<bool()>& Done, const char* What);
    void Close();
    std::string MarginNotice();

    // audio thread
    void StateChanged() noexcept;
    void TimingCame(bool Success) noexcept;
    TMonoNs FixedDelay() const noexcept;
    TMonoNs Allowance() const noexcept;
    void BufferChanged() noexcept;
    void Woken() noexcept;
    void RaisePriority() noexcept;
    void Write(std::size_t Bytes) noexcept;
    bool WarmedUp() const noexcept;
    bool Placeable() const noexcept;
    void Revise() noexcept;
    void RenderQueued(std::int64_t First) noexcept;
    void Rewrite(std::int64_t From) noexcept;
    void Remember(const float* Samples, std::int64_t Frame, std::int64_t Frames) noexcept;
    void Recall(float* Samples, std::int64_t Frame, std::int64_t Frames) const noexcept;
    TMonoNs ZeroTime() const noexcept;
    TMonoNs Unsure() const noexcept;
    TMonoNs HeardAt(std::int64_t Frame) const noexcept;
    std::int64_t FrameHeardAt(TMonoNs Time) const noexcept;
    void AskTiming() noexcept;
    void AskTimingSoon() noexcept;
    void Cork() noexcept;
    void Uncork() noexcept;
    void Grow() noexcept;
    void Remade() noexcept;

    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    pa_stream* FStream = nullptr;
    std::string FName;
    TMonoNs FCorkAfter;
    int FRate = 48000;
    int FChannels = 2;
    int FFrameBytes = 8;
    std::atomic<TMonoNs> FBufferNs{0}; // written by the audio thread, read anywhere
    TMonoNs FRequestNs = 0;
    TMonoNs FSinkNs = 0;    // the sink latency the delay allows for
    TMonoNs FSinkMaxNs = 0; // the most the sink showed in this run (audio thread)
    bool FSinkMeasured = false; // a run has shown the sink's latency (audio thread)
    bool FSinkSeen = false;     // a timing reply of this run has come (audio thread)
    std::atomic<TMonoNs> FDelay{0}; // written by the audio thread, read anywhere
    std::atomic<bool> FHealthy{true};
    std::atomic<bool> FCorkedNow{true};
    std::atomic<int> FUnderruns{0};
    std::atomic<TMonoNs> FAskedNs;
    TLateMargin FMargin; // set by the audio thread at each cork
    // Set by the audio thread once a grown stream is ready: the underruns of the run that
    // made it grow, and the grown stream's step (read by the loader thread).
    std::atomic<int> FDryRun{0};
    std::atomic<int> FGrownStep{0};
    std::atomic<bool> FDryAtLargest{false};
    // Loader thread: what TakeNotice has said.
    int FSaidStep = 0;
    bool FSaidLargest = false;
    TMonoNs FSaidBufferNs = 0;
    int FSaidRaises = 0;

    // Under the loop's lock (the audio thread, or the loader thread waiting on the loop).
    std::string FFailure;
    std::string FServer;
    bool FPipeWire = false; // PipeWire's pulse server, not PulseAudio itself
    bool FAnswered = false;
    bool FTimedOut = false;
    int FReplies = 0;

    // Audio thread (set under the loop's lock by Start and Stop).
    TAudioSource* FSource = nullptr;
    pa_io_event* FWakeEvent = nullptr;
    bool FCorked = true;
    bool FWarmingUp = false;     // the first silence plays and nothing was asked for yet
    bool FSourceRendered = false; // writing ahead: the source has rendered since Start
    bool FRemaking = false;      // a grown stream is being made: uncork once it is ready
    bool FUncorkWhenReady = false;
    int FRunUnderruns = 0;       // underruns since the last uncork
    int FStep = 0;               // how often the asked latency has doubled
    pa_defer_event* FGrowEvent = nullptr;
    pa_time_event* FAskAgain = nullptr;
    std::int64_t FWritten = 0;    // frames written since the stream was made
    std::int64_t FIdleFrames = 0; // frames rendered since something last sounded
    // Timing requests asked and answered, and how many were asked before the last uncork.
    std::uint64_t FAsked = 0;
    std::uint64_t FAnswers = 0;
    std::uint64_t FStale = 0;
    std::int64_t FSinceAsked = 0; // frames written since the last timing request
    // When frame 0 would have been heard, by each of the last replies since the uncork, and
    // each one's round trip: it describes the server at some moment between its request and
    // its arrival, so its time is late by at most that.
    std::array<TMonoNs, 16> FZeroTimes{};
    std::array<TMonoNs, 16> FRoundTrips{};
    std::array<bool, 16> FSinkAhead{}; // its sink latency above 0: the sink had rendered ahead of it
    std::size_t FTimes = 0;
    std::array<TMonoNs, 8> FAskedAt{}; // by request, modulo its size (few are ever out at once)
    TMonoNs FUncorkedAt = 0;
    std::atomic<TMonoNs> FPlacedAfter{0};
    std::atomic<TMonoNs> FPlacedUnsure{0};
    TMonoNs FLastSinkNs = 0;
    bool FRaised = false;
    // On PipeWire: what the replies show of its graph, and the cycle the delay allows for
    // after an uncork (set at each uncork).
    TGraphCycle FCycle;
    TMonoNs FCycleAllowance = 0;
    // Writing ahead: the last frames written, by frame modulo its size, and the frames
    // written again.
    std::vector<float> FHistory;
    std::vector<float> FAgain;
};
