#include "JobThread.h"

TJobThread::TJobThread(std::function<void()> Idle, std::chrono::milliseconds Period)
    : FIdle(std::move(Idle)), FPeriod(Period), FThread([this] { Run(); })
{
}

TJobThread::~TJobThread()
{
    Stop();
}

void TJobThread::Stop()
{
    {
        std::lock_guard lock(FLock);
        FQuit = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

bool TJobThread::Post(std::function<void()> Job)
{
    {
        std::lock_guard lock(FLock);
        if (FJobs.size() >= MaxJobs)
            return false;
        FJobs.push_back(std::move(Job));
    }
    FWake.notify_one();
    return true;
}

void TJobThread::WaitIdle()
{
    std::unique_lock lock(FLock);
    FDone.wait(lock, [this] { return FQuit || (FJobs.empty() && !FBusy); });
}

// The idle job also runs between jobs once its period is up, so that a steady stream of
// jobs cannot starve it.
void TJobThread::Run()
{
    std::unique_lock lock(FLock);
    auto nextIdle = std::chrono::steady_clock::now() + FPeriod;
    while (!FQuit) {
        if (FJobs.empty())
            FWake.wait_until(lock, nextIdle, [this] { return FQuit || !FJobs.empty(); });
        if (FQuit)
            break;
        if (std::chrono::steady_clock::now() >= nextIdle) {
            lock.unlock();
            FIdle();
            lock.lock();
            nextIdle = std::chrono::steady_clock::now() + FPeriod;
            continue;
        }
        if (FJobs.empty())
            continue;
        std::function<void()> job = std::move(FJobs.front());
        FJobs.pop_front();
        FBusy = true;
        lock.unlock();
        job();
        lock.lock();
        FBusy = false;
        FDone.notify_all();
    }
    FDone.notify_all();
}
