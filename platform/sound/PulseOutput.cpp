// The callbacks run on the main loop's thread, the audio thread: they count frames,
// render, and queue requests to the server; they take no lock of the program's own,
// allocate nothing of their own and touch no files.
#include "PulseOutput.h"

#include "Exception.h"
#include "OutputDelay.h"

#include <pulse/pulseaudio.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Writing ahead: asked for 100 ms with requests of 45 ms, PulseAudio 16.1 grants a queue of
// 95 ms and leaves the sink (100 - 2 * 45) / 2 = 5 ms: 22 requests a second instead of 143
// with 7 ms ones, and 50 ms still queued when one is sent (PipeWire 0.3.65's pulse server
// grants 95 ms at a quantum of 256 frames, 111 ms at 1024). After a run that ran dry the next
// stream asks for twice as much, at most twice over, with requests that leave the sink the
// same 5 ms (95 ms, then 195), so that the delay does not grow with the queue.
constexpr TMonoNs AheadLatency = 100'000'000;
constexpr TMonoNs AheadSinkShare = 5'000'000;
// What is queued from this long after the frame the sink takes next may still be written
// again: our write reaching the server, and its thread handing it on before the sink's
// next block. Beyond it, what the timing replies leave unsure (see Unsure).
constexpr TMonoNs RewriteAllowance = 3'000'000;
// The frames written last, kept to write again the part of a millisecond before a frame
// that changes (writes stay whole milliseconds): more than the largest queue (400 ms).
constexpr std::int64_t HistoryFrames = 1 << 15;
constexpr int MaxGrowth = 2;
constexpr auto StreamFlags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
// How often a timing request is sent while playing: each costs the server a reply and
// this thread a wake-up, and 16 of them still span under a second.
constexpr TMonoNs TimingPeriod = 50'000'000;
// Writing ahead, after an uncork: how soon a timing request follows each reply until this
// many have shown the stream playing (the first says so once the sink has taken frames).
constexpr TMonoNs AskAgainAfter = 1'000'000;
constexpr std::size_t UncorkTimes = 16;
// On PipeWire they go on until two replies have come close after a cycle of the graph (see
// TGraphCycle), or this many: a few of its longest cycles.
constexpr std::size_t CycleReplies = 96;
// There the sounds wait until the replies leave frame 0's moment this unsure (so that a better
// reply later moves the frame clock less than its jump threshold), but no longer than the
// uncork's allowance lets them be placed on their frames.
constexpr TMonoNs CycleUnsure = 4'000'000;
constexpr TMonoNs CycleWaitLeft = 3'000'000;
constexpr TMonoNs ConnectTimeout = 3'000'000'000;
// An uncork reaches the server in under 2 ms. The sounds asked for are placed once three
// timing replies have said the stream plays: the first came 1–8 ms after the uncork (the sink
// takes the stream's first frames at its next block), the third 3 ms later. On PipeWire the
// stream plays only from the graph's next cycle, up to a quantum after the uncork: there the
// delay allows one cycle more (see TGraphCycle), and less beyond it (below).
constexpr TMonoNs UncorkAllowance = 10'000'000;
// On PipeWire the cycle is allowed for apart; what is left is the uncork reaching the server and
// the replies pinning the cycle down. In 20 uncorks at quanta of 256 and 1024 frames the sounds
// were placed at most 3.9 ms after a cycle, with 0.1 ms unsure: the sounds waiting longest
// (CycleWaitLeft) still leave 3 ms for a slow reply, and the delay is 2 ms shorter than with
// PulseAudio's allowance (24.3 ms at 256 frames made the latency 29.5-31.7 ms).
constexpr TMonoNs PipeWireUncorkAllowance = 8'000'000;
// Timing requests sent at an uncork; the first placement waits for as many replies.
constexpr std::size_t UncorkReplies = 3;
// The silence played once at the start, to learn the sink's latency. On PipeWire it also shows
// the graph's quantum to the replies (within 25-40 ms of the uncork on a quiet server), without
// which the first run would allow for the longest cycle: there it plays on until they have,
// while the server is kept from the processor, but for this long at most (the sink may still
// suspend 5 s after the cork).
constexpr TMonoNs WarmUp = 200'000'000;
constexpr TMonoNs WarmUpLongest = 1'000'000'000;
// A sink latency beyond this is a sink waking from suspend, not one to wait for at every start.
constexpr TMonoNs MaxSinkLatency = 50'000'000;

std::string ErrorText(pa_context* Context)
{
    return pa_strerror(pa_context_errno(Context));
}

} // namespace

class TPulseOutput::TLock {
public:
    explicit TLock(pa_threaded_mainloop* Loop) : FLoop(Loop) { pa_threaded_mainloop_lock(FLoop); }
    ~TLock() { pa_threaded_mainloop_unlock(FLoop); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    pa_threaded_mainloop* FLoop;
};

struct TPulseOutput::TCallbacks {
    static void ContextState(pa_context*, void* User) { static_cast<TPulseOutput*>(User)->StateChanged(); }
    static void StreamState(pa_stream*, void* User) { static_cast<TPulseOutput*>(User)->StateChanged(); }
    static void Write(pa_stream*, std::size_t Bytes, void* User) { static_cast<TPulseOutput*>(User)->Write(Bytes); }
    static void Timing(pa_stream*, int Success, void* User)
    {
        auto* self = static_cast<TPulseOutput*>(User);
        self->TimingCame(Success != 0);
    }
    static void BufferChanged(pa_stream*, void* User) { static_cast<TPulseOutput*>(User)->BufferChanged(); }
    static void Underflow(pa_stream*, void* User)
    {
        auto* self = static_cast<TPulseOutput*>(User);
        // The silence played at the start to learn the sink's latency loses nothing.
        if (self->FCorked || !self->FSinkMeasured)
            return;
        ++self->FUnderruns;
        ++self->FRunUnderruns;
    }
    static void Grow(pa_mainloop_api* Api, pa_defer_event* Event, void* User)
    {
        auto* self = static_cast<TPulseOutput*>(User);
        Api->defer_free(Event);
        self->FGrowEvent = nullptr;
        self->Grow();
    }
    static void Wake(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* User)
    {
        static_cast<TPulseOutput*>(User)->Woken();
    }
    static void ServerInfo(pa_context*, const pa_server_info* Info, void* User)
    {
        auto* self = static_cast<TPulseOutput*>(User);
        if (Info) {
            self->FServer = std::string(Info->server_name) + " " + Info->server_version;
            self->FPipeWire = self->FServer.find("PipeWire") != std::string::npos;
        }
        self->FAnswered = true;
        pa_threaded_mainloop_signal(self->FLoop, 0);
    }
    static void AskAgain(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* User)
    {
        auto* self = static_cast<TPulseOutput*>(User);
        if (!self->FCorked && self->FAnswers == self->FAsked)
            self->AskTiming();
    }
    static void TimedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* User)
    {
        auto* self = static_cast<TPulseOutput*>(User);
        self->FTimedOut = true;
        pa_threaded_mainloop_signal(self->FLoop, 0);
    }
};

TPulseOutput::TPulseOutput(TMonoNs CorkAfter)
    : FCorkAfter(CorkAfter), FAskedNs(AheadLatency),
      FHistory(static_cast<std::size_t>(HistoryFrames * FChannels)),
      FAgain(static_cast<std::size_t>(HistoryFrames * FChannels))
{
    try {
        Connect();
        OpenStream();
    } catch (...) {
        Close();
        throw;
    }
}

TPulseOutput::~TPulseOutput()
{
    Stop();
    Close();
}

void TPulseOutput::Connect()
{
    FLoop = pa_threaded_mainloop_new();
    if (!FLoop)
        throw Exception("the sound server's main loop could not be made");
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Cadentix");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "cadentix");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "cadentix");
    FContext = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(FLoop), "Cadentix", props);
    pa_proplist_free(props);
    if (!FContext)
        throw Exception("the sound server's connection could not be made");
    pa_context_set_state_callback(FContext, &TCallbacks::ContextState, this);
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw Exception("no sound server answers (" + ErrorText(FContext) + ")");
    if (pa_threaded_mainloop_start(FLoop) < 0)
        throw Exception("the sound server's main loop could not start");
    TLock lock(FLoop);
    WaitUntil([this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext)) ||
                              pa_context_get_state(FContext) == PA_CONTEXT_READY; },
              "the sound server");
    if (pa_context_get_state(FContext) != PA_CONTEXT_READY)
        throw Exception("no sound server answers (" + ErrorText(FContext) + ")");
    pa_operation_unref(pa_context_get_server_info(FContext, &TCallbacks::ServerInfo, this));
    WaitUntil([this] { return FAnswered; }, "the sound server's name");
    FAskAgain = pa_context_rttime_new(FContext, PA_USEC_INVALID, &TCallbacks::AskAgain, this);
    // PipeWire's pulse server reports no sink latency, but each reply comes just after the
    // graph's cycle that moved the read index, so a frame mapped to a moment is read no earlier
    // than that moment less the best reply's lag (0.3–2 ms): the frames that may still be
    // written again are counted there as on PulseAudio.
    FCycleAllowance = FPipeWire ? FCycle.CycleTime() : 0;
}

void TPulseOutput::OpenStream()
{
    TLock lock(FLoop);
    if (!MakeStream())
        throw Exception("the sound server refused a stream (" + ErrorText(FContext) + ")");
    WaitUntil([this] { return pa_stream_get_state(FStream) != PA_STREAM_CREATING; }, "the sound server's stream");
    if (pa_stream_get_state(FStream) != PA_STREAM_READY)
        throw Exception("the sound server refused a stream (" + ErrorText(FContext) + ")");
    FName = FServer + " (sink " + pa_stream_get_device_name(FStream) + ")";
    AskTiming();
    WaitUntil([this] { return FReplies > 0; }, "the sound server's timing");
    BufferChanged();
    FSaidBufferNs = FBufferNs;
}

// With the loop's lock held: a corked stream asking for FAskedNs of latency, connecting.
bool TPulseOutput::MakeStream() noexcept
{
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(FRate),
                              static_cast<std::uint8_t>(FChannels)};
    FFrameBytes = static_cast<int>(pa_frame_size(&spec));
    FStream = pa_stream_new(FContext, "Clicks", &spec, nullptr);
    if (!FStream)
        return false;
    pa_stream_set_state_callback(FStream, &TCallbacks::StreamState, this);
    pa_stream_set_write_callback(FStream, &TCallbacks::Write, this);
    pa_stream_set_buffer_attr_callback(FStream, &TCallbacks::BufferChanged, this);
    pa_stream_set_underflow_callback(FStream, &TCallbacks::Underflow, this);
    pa_buffer_attr attr{};
    attr.maxlength = UINT32_MAX;
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(FAskedNs / 1000), &spec));
    // No prebuffering: a late write lets the server play on in time instead of waiting,
    // so the timeline never stops while the stream runs.
    attr.prebuf = 0;
    attr.minreq = static_cast<std::uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>((FAskedNs / 2 - AheadSinkShare) / 1000), &spec));
    attr.fragsize = UINT32_MAX;
    return pa_stream_connect_playback(FStream, nullptr, &attr, StreamFlags, nullptr, nullptr) >= 0;
}

// With the loop's lock held (or from Close, the loop stopped)
void TPulseOutput::DropStream() noexcept
{
    if (!FStream)
        return;
    pa_stream_set_state_callback(FStream, nullptr, nullptr);
    pa_stream_set_write_callback(FStream, nullptr, nullptr);
    pa_stream_set_buffer_attr_callback(FStream, nullptr, nullptr);
    pa_stream_set_underflow_callback(FStream, nullptr, nullptr);
    pa_stream_disconnect(FStream);
    pa_stream_unref(FStream);
    FStream = nullptr;
}

// Loader thread, with the loop's lock held: waits for the main loop's signal until Done
// holds, or throws once the timeout has passed.
void TPulseOutput::WaitUntil(const std::function<bool()>& Done, const char* What)
{
    FTimedOut = false;
    pa_time_event* timeout = pa_context_rttime_new(FContext, pa_rtclock_now() + ConnectTimeout / 1000,
                                                   &TCallbacks::TimedOut, this);
    while (!Done() && !FTimedOut)
        pa_threaded_mainloop_wait(FLoop);
    pa_threaded_mainloop_get_api(FLoop)->time_free(timeout);
    if (!Done())
        throw Exception(std::string(What) + " did not answer within 3 seconds");
}

void TPulseOutput::Close()
{
    if (FLoop)
        pa_threaded_mainloop_stop(FLoop);
    if (FGrowEvent)
        pa_threaded_mainloop_get_api(FLoop)->defer_free(FGrowEvent);
    FGrowEvent = nullptr;
    if (FAskAgain)
        pa_threaded_mainloop_get_api(FLoop)->time_free(FAskAgain);
    FAskAgain = nullptr;
    DropStream();
    if (FContext) {
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
        pa_context_unref(FContext);
        FContext = nullptr;
    }
    if (FLoop)
        pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
}

void TPulseOutput::Start(TAudioSource& Source)
{
    TLock lock(FLoop);
    FSource = &Source;
    FSourceRendered = false;
    const int wake = Source.WakeHandle();
    if (wake < 0) {
        Uncork(); // nothing could wake a corked stream: it plays on
        return;
    }
    FWakeEvent = pa_threaded_mainloop_get_api(FLoop)->io_new(pa_threaded_mainloop_get_api(FLoop), wake,
                                                             PA_IO_EVENT_INPUT, &TCallbacks::Wake, this);
    if (FSinkMeasured)
        return;
    Uncork(); // a short run of silence shows the sink's latency before the first click
    FWarmingUp = true;
}

void TPulseOutput::Stop()
{
    if (!FLoop)
        return;
    TLock lock(FLoop);
    if (FWakeEvent)
        pa_threaded_mainloop_get_api(FLoop)->io_free(FWakeEvent);
    FWakeEvent = nullptr;
    if (!FCorked && FStream && pa_stream_get_state(FStream) == PA_STREAM_READY)
        Cork();
    FUncorkWhenReady = false;
    FSource = nullptr;
}

std::string TPulseOutput::Failure() const
{
    TLock lock(FLoop);
    return FFailure;
}

std::string TPulseOutput::Details() const
{
    TLock lock(FLoop);
    char text[160];
    std::snprintf(text, sizeof text, "buffer %.2f ms, requests %.2f ms, delay %.2f ms (margin %.0f ms), %d underruns",
                  static_cast<double>(FBufferNs) / 1e6, static_cast<double>(FRequestNs) / 1e6,
                  static_cast<double>(FDelay.load()) / 1e6, static_cast<double>(FMargin.Margin()) / 1e6,
                  FUnderruns.load());
    if (!FPipeWire)
        return text;
    // What the delay allows for the graph's cycle, and the quantum the replies showed (0: none yet).
    char cycle[80];
    std::snprintf(cycle, sizeof cycle, ", cycle %.2f ms (quantum %lld)", static_cast<double>(FCycleAllowance) / 1e6,
                  static_cast<long long>(FCycle.Quantum()));
    return text + std::string(cycle);
}

// loader thread
std::string TPulseOutput::TakeNotice()
{
    const int step = FGrownStep.load();
    const bool largest = FDryAtLargest.load();
    if (step == FSaidStep && (!largest || FSaidLargest))
        return MarginNotice();
    char text[400];
    if (step != FSaidStep)
        std::snprintf(text, sizeof text,
                      "the sound server ran dry %d times while clicks played (it or this program was kept from the "
                      "processor for longer than the %.0f ms it had buffered), so clicks were cut or lost; from the "
                      "next start the buffer is %.0f ms and clicks are heard %.0f ms after their beat.",
                      FDryRun.load(), static_cast<double>(FSaidBufferNs) / 1e6, static_cast<double>(FBufferNs) / 1e6,
                      static_cast<double>(FDelay) / 1e6);
    else
        std::snprintf(text, sizeof text,
                      "the sound server ran dry %d times again with the largest buffer (%.0f ms); clicks are cut while "
                      "the system keeps it from the processor this long.",
                      FDryRun.load(), static_cast<double>(FBufferNs) / 1e6);
    FSaidLargest = largest;
    FSaidStep = step;
    FSaidBufferNs = FBufferNs;
    return text;
}

// loader thread
std::string TPulseOutput::MarginNotice()
{
    const int raises = FMargin.Raises();
    if (raises == FSaidRaises)
        return {};
    FSaidRaises = raises;
    const auto ms = [](TMonoNs Ns) { return static_cast<double>(Ns) / 1e6; };
    char text[400];
    std::snprintf(text, sizeof text,
                  "clicks were asked for up to %.1f ms later than the sound server could still be given them on their "
                  "beat (this program was kept busy), so some played late; from the next start clicks are heard %.0f ms "
                  "later, which leaves %.0f ms for that (%.0f ms at most).",
                  ms(FMargin.LastLate()), ms(FMargin.Margin() - FMargin.LastFrom()), ms(FMargin.Margin()),
                  ms(TLateMargin::Cap));
    return text;
}

// audio thread
void TPulseOutput::StateChanged() noexcept
{
    if (FRemaking && FStream && pa_stream_get_state(FStream) == PA_STREAM_READY)
        Remade();
    const pa_context_state_t context = pa_context_get_state(FContext);
    const bool streamFailed = FStream && !PA_STREAM_IS_GOOD(pa_stream_get_state(FStream));
    if (!PA_CONTEXT_IS_GOOD(context) && FHealthy) {
        FHealthy = false;
        FFailure = "lost its sound server (" + ErrorText(FContext) + ")"; // once: may allocate
    } else if (streamFailed && FHealthy) {
        FHealthy = false;
        FFailure = "lost its stream (" + ErrorText(FContext) + ")";
    }
    pa_threaded_mainloop_signal(FLoop, 0);
}

// audio thread: the delay a request needs: what it waits behind (the buffer, or writing
// ahead what can no longer be written again) and the sink's latency, the uncork, and the
// margin for wake-ups and a late GUI thread.
TMonoNs TPulseOutput::FixedDelay() const noexcept
{
    return RewriteAllowance + FSinkNs + Allowance() + FCycleAllowance + FMargin.Margin();
}

// What the delay allows for an uncork beyond the graph's cycle.
TMonoNs TPulseOutput::Allowance() const noexcept
{
    return FPipeWire ? PipeWireUncorkAllowance : UncorkAllowance;
}

// audio thread
void TPulseOutput::BufferChanged() noexcept
{
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(FStream);
    if (!attr)
        return;
    const pa_sample_spec* spec = pa_stream_get_sample_spec(FStream);
    FBufferNs = static_cast<TMonoNs>(pa_bytes_to_usec(attr->tlength, spec)) * 1000;
    FRequestNs = static_cast<TMonoNs>(pa_bytes_to_usec(attr->minreq, spec)) * 1000;
    // Until a run has shown the sink's latency, the part of the asked-for latency that
    // the buffer left to the sink.
    if (!FSinkMeasured)
        FSinkNs = std::max<TMonoNs>(0, FAskedNs - FBufferNs);
    FDelay = FixedDelay();
    if (FSource && !FCorked)
        FSource->Resume(FDelay); // a server that grows the buffer while playing
}

// audio thread
void TPulseOutput::Woken() noexcept
{
    std::uint64_t count = 0;
    if (!FSource)
        return;
    static_cast<void>(read(FSource->WakeHandle(), &count, sizeof count));
    const bool sound = FSource->SoundAsked();
    if (FCorked && sound)
        Uncork();
    else if (FCorked)
        FSource->TakeSilences();
    else if (Placeable())
        Revise();
    // Play pressed while the first silence plays: from its first click that is a run like any
    // other, which corks only once idle as long as every run, not between its first clicks.
    if (sound)
        FWarmingUp = false;
}

// audio thread: below the server's own threads, above everything that is not real-time,
// where the system allows it; otherwise as it was.
void TPulseOutput::RaisePriority() noexcept
{
    FRaised = true;
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 2;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// audio thread
void TPulseOutput::Write(std::size_t Bytes) noexcept
{
    if (!FRaised)
        RaisePriority();
    // Whole milliseconds only, the rest at the next request: a server that paces itself by
    // its own timer counts time in whole microseconds, and rendered pieces of our stream that
    // are not a multiple of 6 frames made PulseAudio's null sink run 125 ppm fast.
    const auto quantum = static_cast<std::size_t>(FFrameBytes) * static_cast<std::size_t>(FRate / 1000);
    const auto frameBytes = static_cast<std::size_t>(FFrameBytes);
    // Until the first timing reply after an uncork the source is not asked: a guess would stay
    // in its clock for a long while. Decided once: on PipeWire Placeable turns true with time,
    // and a source that rendered before its first placement would take up its own frames again.
    const bool playing = FSource && !FCorked && Placeable();
    if (playing)
        Revise();
    while (Bytes >= quantum) {
        void* data = nullptr;
        std::size_t size = Bytes - Bytes % quantum;
        if (pa_stream_begin_write(FStream, &data, &size) < 0 || !data)
            return;
        size -= size % quantum;
        if (size == 0) {
            pa_stream_cancel_write(FStream);
            return;
        }
        const auto frames = static_cast<int>(size / frameBytes);
        auto* out = static_cast<float*>(data);
        if (playing)
            FSource->Render(out, frames, HeardAt(FWritten));
        else
            std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * FChannels, 0.0f);
        Remember(out, FWritten, frames);
        pa_stream_write(FStream, data, size, nullptr, 0, PA_SEEK_RELATIVE);
        FWritten += frames;
        Bytes -= size;
        FIdleFrames = playing && FSource->Sounding() ? 0 : FIdleFrames + frames;
        FSinceAsked += frames;
    }
    if (!FSource || FCorked)
        return;
    if (FWakeEvent && (FWarmingUp ? WarmedUp() : FrameNs(FIdleFrames, FRate) >= FCorkAfter)) {
        Cork();
        return;
    }
    const bool fewTimes = FTimes < FZeroTimes.size();
    if (FAnswers == FAsked && (fewTimes || FrameNs(FSinceAsked, FRate) >= TimingPeriod))
        AskTiming();
}

// audio thread: whether the silence played at the start has shown what it plays for.
bool TPulseOutput::WarmedUp() const noexcept
{
    if (FrameNs(FIdleFrames, FRate) < WarmUp)
        return false;
    return !FPipeWire || FCycle.Quantum() > 0 || MonoNow() - FUncorkedAt >= WarmUpLongest;
}

// audio thread, writing ahead while playing: places the requests that came, on the frames
// still queued that may be written again, and writes again what they change.
void TPulseOutput::Revise() noexcept
{
    const TMonoNs sink = std::max(FSinkNs, FLastSinkNs);
    const TMonoNs now = MonoNow();
    const TMonoNs unsure = Unsure();
    const std::int64_t first = FrameHeardAt(now + sink + RewriteAllowance + unsure);
    if (FPlacedAfter.load() < 0) {
        FPlacedAfter = now - FUncorkedAt;
        FPlacedUnsure = unsure;
    }
    const std::int64_t changeable = std::clamp<std::int64_t>(FWritten - first, 0, HistoryFrames - FRate / 1000);
    if (!FSourceRendered) {
        RenderQueued(FWritten - changeable);
        return;
    }
    const std::int64_t again = FSource->Revise(changeable, HeardAt(FWritten));
    if (again <= 0)
        return;
    Rewrite(FWritten - again);
    FIdleFrames = 0; // a sound asked for, which may have ended inside what was written again
}

// audio thread, writing ahead: the first placement since Start. The queue was filled with
// silence when the stream was made, before the source had rendered a frame, so the source
// cannot go back over it: a sound asked for meanwhile would wait behind all of it (95 ms,
// the first sound after a launch heard 130-240 ms after it). So the source takes up the
// queue from the whole millisecond at or after First, as if it had not been written yet.
void TPulseOutput::RenderQueued(std::int64_t First) noexcept
{
    const std::int64_t ms = FRate / 1000;
    const std::int64_t from = std::min(FWritten, (First + ms - 1) / ms * ms);
    FSourceRendered = true;
    FSource->Revise(0, HeardAt(from));
    if (from == FWritten)
        return;
    Rewrite(from);
    FIdleFrames = 0;
}

// audio thread: renders the frames from From to the write index again and writes them over
// what was queued, from the whole millisecond before From (with the frames before From as
// they were), seeking back from the write index.
void TPulseOutput::Rewrite(std::int64_t From) noexcept
{
    const std::int64_t start = From - From % (FRate / 1000);
    const std::int64_t frames = FWritten - start;
    float* out = FAgain.data();
    Recall(out, start, From - start);
    FSource->Render(out + (From - start) * FChannels, static_cast<int>(FWritten - From), HeardAt(From));
    Remember(out, start, frames);
    const auto bytes = static_cast<std::int64_t>(frames) * FFrameBytes;
    pa_stream_write(FStream, out, static_cast<std::size_t>(bytes), nullptr, -bytes, PA_SEEK_RELATIVE);
}

// audio thread: keeps the frames written from Frame on.
void TPulseOutput::Remember(const float* Samples, std::int64_t Frame, std::int64_t Frames) noexcept
{
    for (std::int64_t done = 0; done < Frames;) {
        const std::int64_t at = (Frame + done) % HistoryFrames;
        const std::int64_t run = std::min(Frames - done, HistoryFrames - at);
        std::copy_n(Samples + done * FChannels, run * FChannels, FHistory.data() + at * FChannels);
        done += run;
    }
}

// audio thread: the frames written from Frame on (within the last HistoryFrames).
void TPulseOutput::Recall(float* Samples, std::int64_t Frame, std::int64_t Frames) const noexcept
{
    for (std::int64_t done = 0; done < Frames;) {
        const std::int64_t at = (Frame + done) % HistoryFrames;
        const std::int64_t run = std::min(Frames - done, HistoryFrames - at);
        std::copy_n(FHistory.data() + at * FChannels, run * FChannels, Samples + done * FChannels);
        done += run;
    }
}

// audio thread: when frame 0 would have been heard, by the best of the last timing replies
// since the uncork (there is at least one).
TMonoNs TPulseOutput::ZeroTime() const noexcept
{
    return *std::min_element(FZeroTimes.begin(),
                             FZeroTimes.begin() + static_cast<std::ptrdiff_t>(std::min(FTimes, FZeroTimes.size())));
}

// audio thread: how much earlier than ZeroTime the frames may really be heard: the quickest
// round trip of the replies that showed the sink ahead of the present. Such a reply describes
// the server at some moment between its request and its arrival, so frame 0 was heard no
// sooner than its time less its round trip; one that showed the sink behind bounds nothing.
// Right after an uncork on a busy machine the few replies can all have waited several
// milliseconds in the server, and frames written again that close to the sink reached it too
// late (the head of a click lost). A sound asked for in time is placed later than its frame
// when this is more than the uncork's allowance, whole; on PipeWire (no sink latency shown)
// it is at most that allowance, as ever.
TMonoNs TPulseOutput::Unsure() const noexcept
{
    TMonoNs quickest = -1;
    for (std::size_t i = 0; i < std::min(FTimes, FRoundTrips.size()); ++i)
        if (FSinkAhead[i] && (quickest < 0 || FRoundTrips[i] < quickest))
            quickest = FRoundTrips[i];
    if (quickest < 0)
        return UncorkAllowance; // no reply showed the sink ahead for as long as the sounds waited
    return FPipeWire ? std::min(quickest, Allowance()) : quickest;
}

// audio thread: when Frame will be heard.
TMonoNs TPulseOutput::HeardAt(std::int64_t Frame) const noexcept
{
    return ZeroTime() + FrameNs(Frame, FRate);
}

// audio thread: the frame heard at Time (the first one after it).
std::int64_t TPulseOutput::FrameHeardAt(TMonoNs Time) const noexcept
{
    const TMonoNs since = Time - ZeroTime();
    const TMonoNs second = 1'000'000'000;
    return since / second * FRate + (since % second * FRate + second - 1) / second;
}

// audio thread (or the loader thread with the loop's lock held)
void TPulseOutput::AskTiming() noexcept
{
    pa_operation* operation = pa_stream_update_timing_info(FStream, &TCallbacks::Timing, this);
    if (!operation)
        return;
    pa_operation_unref(operation);
    FAskedAt[FAsked % FAskedAt.size()] = MonoNow();
    ++FAsked;
    FSinceAsked = 0;
}

// audio thread, writing ahead: after an uncork, until a few replies have shown where the
// stream plays, the next timing request a moment after each reply, not at the next write
// request, which may be 45 ms off. On PipeWire they go on while the cycle is unsure, and while
// the silence at the start plays until they show its quantum.
void TPulseOutput::AskTimingSoon() noexcept
{
    const bool cycle = FTimes < CycleReplies && (FCycle.CyclesShown() < 2 || FCycle.Unsure() > CycleUnsure);
    const bool more = FTimes < UncorkTimes || (FPipeWire && (cycle || (FWarmingUp && FCycle.Quantum() == 0)));
    if (FAskAgain && !FCorked && more && FAnswers == FAsked)
        pa_context_rttime_restart(FContext, FAskAgain, pa_rtclock_now() + AskAgainAfter / 1000);
}

// audio thread: replies come in the order they were asked for; those asked before the
// last uncork describe a stream that stood still.
void TPulseOutput::TimingCame(bool Success) noexcept
{
    const TMonoNs now = MonoNow();
    ++FAnswers;
    ++FReplies;
    pa_threaded_mainloop_signal(FLoop, 0);
    const pa_timing_info* info = Success ? pa_stream_get_timing_info(FStream) : nullptr;
    if (!info)
        return;
    FLastSinkNs = static_cast<TMonoNs>(info->sink_usec) * 1000;
    const bool current = FAnswers > FStale && !FCorked && !info->read_index_corrupt;
    if (current && FPipeWire)
        FCycle.Note(info->read_index / FFrameBytes, FAskedAt[(FAnswers - 1) % FAskedAt.size()], now);
    if (!current || !info->playing) {
        AskTimingSoon();
        return;
    }
    // A sink latency of 0 says that the server's sink has not rendered up to the present: it
    // runs behind by as much as it was kept from the processor, which no reply tells, and
    // catches up at once when it runs, taking our frames that much sooner than the reply
    // says. So after an uncork the sounds wait for a reply that shows the sink ahead, for a
    // while. PipeWire's pulse server reports 0 always; its replies are taken as they come.
    const bool sinkAhead = FPipeWire || info->sink_usec > 0;
    if (FTimes == 0 && !sinkAhead && FAnswers - FStale < UncorkTimes) {
        AskTimingSoon();
        return;
    }
    FSinkMaxNs = std::min(std::max(FSinkMaxNs, FLastSinkNs), MaxSinkLatency);
    FSinkSeen = true;
    // When frame 0 would have been heard by this reply: the earliest of the last few is
    // the one that waited least for this thread.
    const TMonoNs heard = now + FLastSinkNs;
    FZeroTimes[FTimes % FZeroTimes.size()] = heard - FrameNs(info->read_index / FFrameBytes, FRate);
    FRoundTrips[FTimes % FRoundTrips.size()] = now - FAskedAt[(FAnswers - 1) % FAskedAt.size()];
    FSinkAhead[FTimes % FSinkAhead.size()] = sinkAhead;
    const bool placeable = Placeable();
    ++FTimes;
    AskTimingSoon();
    // The sound that uncorked the stream can be placed now.
    if (FSource && (FPipeWire ? !placeable && Placeable() : FTimes == UncorkReplies))
        Revise();
}

// audio thread: whether the replies since the uncork show where the stream plays well enough
// to render and place sounds on them. On PipeWire, a reply tells where the stream is no better
// than how long after the graph's cycle it came, and the first ones after an uncork came up to
// 11 ms after it where later ones come within 2 ms: a click placed on them, with the mapping
// re-anchored on the better ones before the next, put its interval 239 frames off. So there
// the sounds wait until the replies pin the cycle down (see TGraphCycle::Unsure), or until
// they could wait no longer.
bool TPulseOutput::Placeable() const noexcept
{
    if (!FPipeWire)
        return FTimes > 0;
    if (FTimes < UncorkReplies)
        return false;
    return FCycle.Unsure() <= CycleUnsure ||
           MonoNow() - FUncorkedAt >= FCycleAllowance + Allowance() - CycleWaitLeft;
}

// audio thread
void TPulseOutput::Cork() noexcept
{
    FCorked = true;
    FWarmingUp = false;
    FTimes = 0;
    if (pa_operation* operation = pa_stream_cork(FStream, 1, nullptr, nullptr))
        pa_operation_unref(operation);
    if (FSource)
        FMargin.EndRun(FSource->TakeLateness());
    // Said corked only once the run's margin is set, so a reader who sees the cork sees its notice too.
    FCorkedNow = true;
    if (FRunUnderruns == 0)
        return;
    FDryRun = FRunUnderruns;
    if (FStep == MaxGrowth) {
        FDryAtLargest = true;
        return;
    }
    // Not from inside the stream's own callback: the loop's next turn makes the new one.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(FLoop);
    if (!FGrowEvent)
        FGrowEvent = api->defer_new(api, &TCallbacks::Grow, this);
}

// audio thread: replaces the corked stream by one asking for twice the latency; until it
// is ready, an uncork waits for it.
void TPulseOutput::Grow() noexcept
{
    ++FStep;
    FAskedNs = AheadLatency << FStep;
    DropStream();
    FRemaking = true;
    FWritten = 0;
    FIdleFrames = 0;
    FAsked = FAnswers = FStale = 0;
    FSinceAsked = 0;
    FTimes = 0;
    // The sink may be asked for more latency too: the delay allows for what the new
    // stream leaves it until a run has shown it.
    FSinkSeen = false;
    FSinkMaxNs = 0;
    if (!MakeStream()) {
        FHealthy = false;
        FFailure = "could not make a stream with a larger buffer (" + ErrorText(FContext) + ")";
    }
}

// audio thread: the grown stream is ready (still corked).
void TPulseOutput::Remade() noexcept
{
    FRemaking = false;
    const TMonoNs sink = FSinkNs;
    FSinkMeasured = false;
    BufferChanged();
    FSinkMeasured = true;
    FSinkNs = std::max(FSinkNs, sink);
    FDelay = FixedDelay();
    FGrownStep = FStep;
    if (FUncorkWhenReady) {
        FUncorkWhenReady = false;
        Uncork();
    }
}

// audio thread: the frames buffered before the cork play first, then the new ones; the
// source's clock starts anew from the first timing reply after the uncork.
void TPulseOutput::Uncork() noexcept
{
    if (FRemaking) {
        FUncorkWhenReady = true;
        return;
    }
    FRunUnderruns = 0;
    FCorked = false;
    FCorkedNow = false;
    FTimes = 0;
    FIdleFrames = 0;
    FStale = FAsked;
    if (FSinkSeen) {
        FSinkNs = FSinkMaxNs; // the latency the sink showed in the last run
        FSinkMeasured = true;
        FSinkSeen = false;
        FSinkMaxNs = 0;
    }
    // With the margin the last run showed, and on PipeWire the cycle the replies last showed.
    FCycleAllowance = FPipeWire ? FCycle.CycleTime() : 0;
    FDelay = FixedDelay();
    FUncorkedAt = MonoNow();
    FPlacedAfter = -1;
    FCycle.Restart();
    if (pa_operation* operation = pa_stream_cork(FStream, 0, nullptr, nullptr))
        pa_operation_unref(operation);
    for (std::size_t i = 0; i < UncorkReplies; ++i)
        AskTiming();
    if (FSource)
        FSource->Resume(FDelay);
}
