/*
 * Plays sounds by name without making the GUI thread wait. Play hands an already decoded buffer
 * straight to the renderer; for any other name it posts a job to the loader, which finds and
 * decodes the file and starts it under the sequence number Play took. The loader also opens the
 * output, swaps in a null output when that fails, and tries the real one again when later plays
 * ask for it. FNames, FFallback and FOutputName change under FNamesLock because other threads read
 * them, while FDecoder, FCache and the running output are used from loader jobs.
 */
#include "SoundEngine.h"

#include "NullOutput.h"
#include "QuietStdio.h"


namespace {

constexpr std::size_t MaxNames = 64;
// A threshold for sweeping, not a hard cap: Load drops expired entries past it, and entries whose
// sound is still in use stay.
constexpr std::size_t MaxCacheKeys = 128;
constexpr std::chrono::milliseconds HealthPeriod(500);

} // namespace

TSoundEngine::TSoundEngine(TSoundEngineConfig Config)
    : FConfig(std::move(Config)), FLocator(FConfig.SearchDirs), FRenderer(FConfig.ClockRate), FLoader([this] { CheckOutput(); }, HealthPeriod)
{
    // Opening a device may take long, so it is a job too. It also sets up FDecoder and FFallback,
    // which the jobs posted by Play need.
    FLoader.Post([this] { OpenOutput(); });
}

TSoundEngine::~TSoundEngine()
{
    // The order matters: the stop request cuts a running decode short, the loader then ends so
    // that no job can touch FOutput, and the output stops while the renderer it was started with
    // still exists.
    FStop.request_stop();
    FLoader.Stop();
    if (FOutput)
        FOutput->Stop();
    FOutput.reset();
}

// GUI thread: never waits. A name decoded before plays at once; any other goes to the loader.
void TSoundEngine::Play(std::string_view Name, TMonoNs When)
{
    const std::uint64_t seq = ++FSeq;
    const TMonoNs now = MonoNow();
    std::shared_ptr<const TSampleBuffer> sound;
    bool recheck = false;
    {
        // If the loader holds the lock, the name is treated as unknown and takes the slower path,
        // where Refresh finds the entry after all.
        std::unique_lock lock(FNamesLock, std::try_to_lock);
        if (lock.owns_lock()) {
            const auto it = FNames.find(Name);
            if (it != FNames.end()) {
                sound = it->second.Sound;
                // The flag is set under the lock, so quick repeats of one name post a single
                // recheck; Refresh clears it.
                recheck = !it->second.Rechecking && now - it->second.Checked >= FConfig.RecheckAfter;
                it->second.Rechecking = it->second.Rechecking || recheck;
            }
        }
    }
    if (sound) {
        FRenderer.Start(TProducer::Gui, sound, seq, When);
        if (recheck)
            FLoader.Post([this, name = std::string(Name), old = sound, seq, When] { Recheck(name, old, seq, When); });
    } else {
        FLoader.Post([this, name = std::string(Name), seq, When] { PlayLater(name, seq, When); });
    }
    MaybeRetry(now);
}

void TSoundEngine::Silence(TMonoNs When)
{
    // Shares Play's counter, so a sound the loader delivers late still carries a number lower than
    // this silence.
    FRenderer.Silence(TProducer::Gui, ++FSeq, When);
}

std::string TSoundEngine::OutputName() const
{
    std::lock_guard lock(FNamesLock);
    return FOutputName;
}

TMonoNs TSoundEngine::OutputDelay()
{
    TMonoNs delay = 0;
    // The job writes to a local by reference, so this must not return before WaitIdle does. The
    // caller therefore also waits for a decode already under way.
    FLoader.Post([this, &delay] { delay = FOutput ? FOutput->OutputDelay() : 0; });
    FLoader.WaitIdle();
    return delay;
}

std::string TSoundEngine::OutputDetails()
{
    std::string details;
    FLoader.Post([this, &details] { details = FOutput ? FOutput->Details() : ""; });
    FLoader.WaitIdle();
    return details;
}

std::shared_ptr<const TSampleBuffer> TSoundEngine::FallbackSound() const
{
    std::lock_guard lock(FNamesLock);
    return FFallback;
}

// GUI thread
void TSoundEngine::MaybeRetry(TMonoNs Now)
{
    if (!FConfig.RetryFailedOutput || !FOnStandIn.load(std::memory_order_relaxed))
        return;
    if (Now - FLastAttempt.load(std::memory_order_relaxed) < FConfig.RetryInterval)
        return;
    // Set before the job runs, or every play until then would queue another attempt.
    FLastAttempt = Now;
    FLoader.Post([this] { RetryOutput(); });
}

// loader thread
void TSoundEngine::OpenOutput()
{
    try {
        UseOutput(FConfig.OpenOutput());
    } catch (const std::exception& error) {
        UseStandIn(error.what());
    }
}

// loader thread
void TSoundEngine::RetryOutput()
{
    if (!FOnStandIn)
        return;
    FLastAttempt = MonoNow();
    std::unique_ptr<TAudioOutput> output;
    try {
        output = FConfig.OpenOutput();
    } catch (const std::exception&) {
        return; // said once already
    }
    try {
        UseOutput(std::move(output));
        FOnStandIn = false;
        FReported = false;
        SayOnStandardError("cadentix: sound is back: clicks play on audio output \"" + FOutput->Name() + "\".");
    } catch (const std::exception& error) {
        // UseOutput may already have dropped the previous output, so the null output has to be put
        // back.
        UseStandIn(error.what());
    }
}

// loader thread
void TSoundEngine::CheckOutput()
{
    if (!FOutput)
        return;
    if (const std::string notice = FOutput->TakeNotice(); !notice.empty())
        SayOnStandardError("cadentix: " + notice);
    if (!FOutput->Healthy())
        UseStandIn("audio output \"" + FOutput->Name() + "\" " + FOutput->Failure());
}

// loader thread: a new output format makes every decoded sound useless.
void TSoundEngine::UseOutput(std::unique_ptr<TAudioOutput> Output)
{
    if (FOutput)
        FOutput->Stop();
    FOutput.reset();
    const int rate = Output->Rate();
    const int channels = Output->Channels();
    FRenderer.Reset(rate, channels, Output->OutputDelay());
    // Started first, so that the stream's start on the server (an uncork, its first replies)
    // goes on while the fallback sound decodes: the first sound after a launch waits for both.
    Output->Start(FRenderer);
    // With an unchanged format the fallback and all remembered sounds stay valid, so going to the
    // null output and back decodes nothing again.
    if (!FDecoder || !FFallback || FFallback->Rate() != rate || FFallback->Channels() != channels) {
        FDecoder.emplace(rate, channels, FConfig.Limits);
        std::shared_ptr<const TSampleBuffer> fallback;
        if (!FConfig.FallbackFile.empty())
            fallback = FDecoder->Decode(FConfig.FallbackFile, FStop.get_token());
        if (!fallback)
            fallback = FDecoder->Tone();
        FCache.clear();
        // Taken only after the fallback is decoded, so that Play's try_lock does not fail for the
        // length of a decode.
        std::lock_guard lock(FNamesLock);
        FNames.clear();
        FFallback = fallback;
    }
    FOutput = std::move(Output);
    std::lock_guard lock(FNamesLock);
    FOutputName = FOutput->Name();
}

// loader thread: the null output keeps the timeline (and the decoded sounds) until a
// device can be opened again.
void TSoundEngine::UseStandIn(const std::string& Why)
{
    if (!FReported) {
        SayOnStandardError("cadentix: " + Why + "; clicks are silent until an audio output can be opened.");
        FReported = true;
    }
    // Taking over the fallback's format makes UseOutput keep the decoded sounds; 48000 Hz stereo
    // serves only when no output has worked yet.
    const int rate = FFallback ? FFallback->Rate() : 48000;
    const int channels = FFallback ? FFallback->Channels() : 2;
    UseOutput(std::make_unique<TNullOutput>(rate, channels));
    FLastAttempt = MonoNow();
    FOnStandIn = true;
}

// loader thread
void TSoundEngine::PlayLater(const std::string& Name, std::uint64_t Seq, TMonoNs When)
{
    const auto sound = Refresh(Name);
    if (sound)
        FRenderer.Start(TProducer::Loader, sound, Seq, When);
}

// loader thread: an edited file replaces the sound just started from the old one.
void TSoundEngine::Recheck(const std::string& Name, const std::shared_ptr<const TSampleBuffer>& Old,
                           std::uint64_t Seq, TMonoNs When)
{
    const auto sound = Refresh(Name);
    // Comparing pointers is enough: for an unchanged file Refresh returns the same buffer, and Old
    // keeps it alive meanwhile.
    if (sound && sound != Old)
        FRenderer.Replace(TProducer::Loader, sound, Seq, When);
}

// loader thread: the sound the name stands for now, decoding it again when the file
// it reaches is another one or has been edited.
std::shared_ptr<const TSampleBuffer> TSoundEngine::Refresh(const std::string& Name)
{
    const std::optional<TSoundFileKey> key = FLocator.Find(Name);
    {
        std::lock_guard lock(FNamesLock);
        const auto it = FNames.find(Name);
        // Two empty keys are equal, so a name without a file keeps its fallback sound until a file
        // turns up.
        if (it != FNames.end() && it->second.Key == key && it->second.Sound) {
            it->second.Checked = MonoNow();
            it->second.Rechecking = false;
            return it->second.Sound;
        }
    }
    std::shared_ptr<const TSampleBuffer> sound = key ? Load(*key) : nullptr;
    // The fallback is remembered under the file's key, so a file that cannot be decoded is not
    // tried again until it changes.
    if (!sound)
        sound = FFallback;
    Remember(Name, {key, sound, MonoNow(), false});
    return sound;
}

// loader thread
std::shared_ptr<const TSampleBuffer> TSoundEngine::Load(const TSoundFileKey& Key)
{
    const TCacheKey cacheKey{Key.Path.string(), Key.Size, Key.Modified.time_since_epoch().count()};
    // The cache holds weak pointers: names reaching the same file share one buffer, but the cache
    // alone keeps none alive. A miss leaves an empty entry, which is filled or erased below.
    if (auto sound = FCache[cacheKey].lock())
        return sound;
    auto sound = FDecoder->Decode(Key.Path, FStop.get_token());
    if (!sound) {
        FCache.erase(cacheKey);
        return nullptr;
    }
    FCache[cacheKey] = sound;
    if (FCache.size() > MaxCacheKeys)
        std::erase_if(FCache, [](const auto& item) { return item.second.expired(); });
    return sound;
}

// loader thread
void TSoundEngine::Remember(const std::string& Name, TNameEntry Entry)
{
    std::lock_guard lock(FNamesLock);
    FNames.insert_or_assign(Name, std::move(Entry));
    if (FNames.size() <= MaxNames)
        return;
    // Adding a 65th name drops the one checked longest ago. Playing does not itself update
    // Checked, but a name in use is rechecked and so stays recent.
    auto oldest = FNames.begin();
    for (auto it = FNames.begin(); it != FNames.end(); ++it) {
        if (it->second.Checked < oldest->second.Checked)
            oldest = it;
    }
    FNames.erase(oldest);
}
