/*
 * The signal is a counting semaphore that starts at zero: each raise adds one and each successful
 * wait takes one, so a raise that comes before the wait is kept.
 */
#include "WakeSignal.h"

#include "Exception.h"

#ifdef _WIN32
#include <windows.h>

TWakeSignal::TWakeSignal() : FHandle(CreateSemaphoreW(nullptr, 0, 0x7fffffff, nullptr))
{
    if (!FHandle)
        throw Exception("cannot create a semaphore");
}

TWakeSignal::~TWakeSignal()
{
    CloseHandle(FHandle);
}

void TWakeSignal::Raise()
{
    ReleaseSemaphore(FHandle, 1, nullptr);
}

bool TWakeSignal::WaitUntil(TMonoNs Deadline)
{
    const TMonoNs left = Deadline - MonoNow();
    // Rounded up to whole milliseconds, so that 1 ns left waits 1 ms instead of returning before
    // the deadline. A deadline already past gives 0, which only tests the semaphore.
    const auto ms = static_cast<DWORD>(left <= 0 ? 0 : (left + 999'999) / 1'000'000);
    return WaitForSingleObject(FHandle, ms) == WAIT_OBJECT_0;
}

#else
#include <cerrno>
#include <ctime>

TWakeSignal::TWakeSignal()
{
    if (sem_init(&FHandle, 0, 0) != 0)
        throw Exception("cannot create a semaphore");
}

TWakeSignal::~TWakeSignal()
{
    sem_destroy(&FHandle);
}

void TWakeSignal::Raise()
{
    sem_post(&FHandle);
}

// On the monotonic clock, so that a step of the system time neither wakes nor strands it.
bool TWakeSignal::WaitUntil(TMonoNs Deadline)
{
    timespec until{};
    until.tv_sec = static_cast<time_t>(Deadline / 1'000'000'000);
    until.tv_nsec = static_cast<long>(Deadline % 1'000'000'000);
    // A signal handler can interrupt the wait; it is then repeated with the same absolute time, so
    // retries don't extend the deadline.
    while (sem_clockwait(&FHandle, CLOCK_MONOTONIC, &until) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}
#endif
