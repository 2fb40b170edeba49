#pragma once
// A worker thread that runs posted jobs in order, and a housekeeping job every Period
// whether or not jobs keep coming. Any thread may post; posting never waits for a job.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TJobThread {
public:
    TJobThread(std::function<void()> Idle, std::chrono::milliseconds Period);
    ~TJobThread();
    // Runs no further jobs; waits for the one running. Idempotent.
    void Stop();
    TJobThread(const TJobThread&) = delete;
    TJobThread& operator=(const TJobThread&) = delete;

    // False when MaxJobs are already waiting: the job is then dropped.
    bool Post(std::function<void()> Job);
    // Waits until every job posted so far has run.
    void WaitIdle();

    static constexpr std::size_t MaxJobs = 256;

private:
    void Run();

    std::function<void()> FIdle;
    std::chrono::milliseconds FPeriod;
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::deque<std::function<void()>> FJobs; // guarded by FLock
    bool FBusy = false;                      // guarded by FLock
    bool FQuit = false;                      // guarded by FLock
    std::thread FThread;
};
