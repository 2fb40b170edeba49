#include "JobThread.h"

TJobThread::TJobThread(std::function<void()> Housekeeping, std::chrono::milliseconds Period)
    : FHousekeeping(std::move(Housekeeping)), FPeriod(Period), FThread([this] { Run(); })
{
}

TJobThread::~TJobThread()
{
    Stop();
    TJob* job = nullptr;
    while (FJobs.Pop(job))
        delete job;
}

bool TJobThread::Post(TJob Job)
{
    auto* job = new TJob(std::move(Job));
    if (!FJobs.Push(job)) {
        delete job;
        return false;
    }
    ++FPosted;
    if (!FWakePending.exchange(true))
        FWake.release();
    return true;
}

void TJobThread::WaitIdle()
{
    std::unique_lock lock(FDoneLock);
    FDoneChanged.wait(lock, [this] { return FDone >= FPosted || FQuit; });
}

void TJobThread::Stop()
{
    FQuit = true;
    if (!FWakePending.exchange(true))
        FWake.release();
    if (FThread.joinable())
        FThread.join();
    FDoneChanged.notify_all();
}

// The housekeeping job also runs between jobs once its period is up, so that a steady
// stream of jobs cannot starve it.
void TJobThread::Run()
{
    auto nextHousekeeping = std::chrono::steady_clock::now() + FPeriod;
    while (!FQuit) {
        const bool ranAll = RunPosted(nextHousekeeping);
        if (FQuit)
            break;
        if (std::chrono::steady_clock::now() >= nextHousekeeping) {
            FHousekeeping();
            nextHousekeeping = std::chrono::steady_clock::now() + FPeriod;
        } else if (ranAll && FWake.try_acquire_until(nextHousekeeping)) {
            FWakePending = false; // a post from here on wakes the thread again
        }
    }
}

// Runs posted jobs until none is left (true) or Until has passed (false).
bool TJobThread::RunPosted(std::chrono::steady_clock::time_point Until)
{
    TJob* job = nullptr;
    while (!FQuit && std::chrono::steady_clock::now() < Until) {
        if (!FJobs.Pop(job))
            return true;
        (*job)();
        delete job;
        {
            std::lock_guard lock(FDoneLock);
            ++FDone;
        }
        FDoneChanged.notify_all();
    }
    return false;
}
