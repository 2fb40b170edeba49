#pragma once
// The sound service the program uses: a real audio engine behind PlaySoundA.
//
// Threads. The engine is built, used and destroyed on the GUI thread. Play and Silence
// only look the name up in the table of decoded sounds (without waiting for its lock)
// and queue a command to the audio thread or a job to the loader, never waiting on
// either, so they return within microseconds. Everything slow runs on the loader
// thread: opening and re-opening the output, finding and decoding files, checking
// whether a file has been edited, watching the output's health. The audio thread only
// renders (see TSoundRenderer).

#include "AudioOutput.h"
#include "JobThread.h"
#include "SampleBuffer.h"
#include "SoundDecoder.h"
#include "SoundEngineConfig.h"
#include "SoundLocator.h"
#include "SoundRenderer.h"
#include "SoundService.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class TSoundEngine final : public TSoundService {
public:
    explicit TSoundEngine(TSoundEngineConfig Config);
    ~TSoundEngine() override;

    // GUI thread
    void Play(std::string_view Name, TMonoNs When) override;
    void Silence(TMonoNs When) override;

    // For tests and benchmarks; GUI thread.
    void WaitIdle() { FLoader.WaitIdle(); }
    void RunOnLoader(std::function<void()> Job) { FLoader.Post(std::move(Job)); }
    bool NextOnset(TOnsetRecord& Record) { return FRenderer.NextOnset(Record); }
    // The output's fixed delay as it stands (an output may change it between runs); waits for the loader.
    TMonoNs OutputDelay();
    std::string OutputName() const;
    // The output's details (see TAudioOutput::Details); waits for the loader.
    std::string OutputDetails();
    // True while a failed device has been replaced by the null output.
    bool OnStandIn() const { return FOnStandIn.load(); }
    std::shared_ptr<const TSampleBuffer> FallbackSound() const;

private:
    struct TNameEntry {
        std::optional<TSoundFileKey> Key;
        std::shared_ptr<const TSampleBuffer> Sound;
        TMonoNs Checked = 0;
        bool Rechecking = false;
    };
    struct TNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view Name) const { return std::hash<std::string_view>{}(Name); }
    };
    using TCacheKey = std::tuple<std::string, std::uintmax_t, std::filesystem::file_time_type::rep>;

    // loader thread
    void OpenOutput();
    void RetryOutput();
    void CheckOutput();
    void UseOutput(std::unique_ptr<TAudioOutput> Output);
    void UseStandIn(const std::string& Why);
    void PlayLater(const std::string& Name, std::uint64_t Seq, TMonoNs When);
    void Recheck(const std::string& Name, const std::shared_ptr<const TSampleBuffer>& Old, std::uint64_t Seq,
                 TMonoNs When);
    std::shared_ptr<const TSampleBuffer> Refresh(const std::string& Name);
    std::shared_ptr<const TSampleBuffer> Load(const TSoundFileKey& Key);
    void Remember(const std::string& Name, TNameEntry Entry);

    // GUI thread
    void MaybeRetry(TMonoNs Now);

    TSoundEngineConfig FConfig;
    TSoundLocator FLocator;
    TSoundRenderer FRenderer;
    std::uint64_t FSeq = 0; // GUI thread

    // Loader thread only.
    std::unique_ptr<TAudioOutput> FOutput;
    std::optional<TSoundDecoder> FDecoder;
    std::map<TCacheKey, std::weak_ptr<const TSampleBuffer>> FCache;
    bool FReported = false;

    // Written by the loader, read by the GUI thread without waiting (try_lock).
    mutable std::mutex FNamesLock;
    std::unordered_map<std::string, TNameEntry, TNameHash, std::equal_to<>> FNames;
    std::shared_ptr<const TSampleBuffer> FFallback;
    std::string FOutputName;

    std::atomic<bool> FOnStandIn{false};
    std::atomic<TMonoNs> FLastAttempt{0};
    // Requested at destruction: a decode under way ends within a chunk, so closing the
    // program never waits for a long file.
    std::stop_source FStop;

    TJobThread FLoader; // last: stopped before everything it uses
};
