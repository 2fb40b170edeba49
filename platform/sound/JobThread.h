#pragma once
// A worker thread that runs posted jobs in order, and a housekeeping job every Period
// whether or not jobs keep coming.
//
// Threads: jobs are posted by one thread only, the owner (the GUI thread, which also
// built the object). Posting never waits: the job goes into a lock-free ring and the
// worker is woken through a semaphore post. The worker alone runs and frees the jobs.

#include "SpscQueue.h"
#include "WakeSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TJobThread {
public:
    TJobThread(std::function<void()> Housekeeping, std::chrono::milliseconds Period);
    ~TJobThread();
    TJobThread(const TJobThread&) = delete;
    TJobThread& operator=(const TJobThread&) = delete;

    // Owner thread. False when the ring is full: the job is then dropped.
    bool Post(std::function<void()> Job);
    // Owner thread: waits until every job posted so far has run.
    void WaitIdle();
    // Runs no further jobs; waits for the one running. Idempotent.
    void Stop();

private:
    using TJob = std::function<void()>;

    void Run();
    bool RunPosted(TMonoNs Until);

    std::function<void()> FHousekeeping;
    std::chrono::milliseconds FPeriod;
    TSpscQueue<TJob*, 256> FJobs;
    TWakeSignal FWake;
    std::atomic<bool> FQuit{false};
    std::uint64_t FPosted = 0; // owner thread
    std::mutex FDoneLock;
    std::condition_variable FDoneChanged;
    std::uint64_t FDone = 0; // guarded by FDoneLock
    std::thread FThread;
};
