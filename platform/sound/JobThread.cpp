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
    FWake.Raise();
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
    FWake.Raise();
    if (FThread.joinable())
        FThread.join();
    FDoneChanged.notify_all();
}

// The housekeeping job also runs between jobs once its period is up, so that a steady
// stream of jobs cannot starve it.
void TJobThread::Run()
{
    const TMonoNs period = std::chrono::duration_cast<std::chrono::nanoseconds>(FPeriod).count();
    TMonoNs nextHousekeeping = MonoNow() + period;
    while (!FQuit) {
        const bool ranAll = RunPosted(nextHousekeeping);
        if (FQuit)
            break;
        if (MonoNow() >= nextHousekeeping) {
            FHousekeeping();
            nextHousekeeping = MonoNow() + period;
        } else if (ranAll) {
            FWake.WaitUntil(nextHousekeeping); // a spare wake-up only finds the ring empty
        }
    }
}

// Runs posted jobs until none is left (true) or Until has passed (false).
bool TJobThread::RunPosted(TMonoNs Until)
{
    TJob* job = nullptr;
    while (!FQuit && MonoNow() < Until) {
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
