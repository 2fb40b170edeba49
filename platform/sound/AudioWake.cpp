/*
 * Wakes an event loop through an eventfd counter, where raises add up until one read clears them;
 * elsewhere raising does nothing.
 */
#include "AudioWake.h"

#ifdef __linux__
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

// Without EFD_NONBLOCK, a raise on a full counter would block; if eventfd fails, the handle is -1
// and Raise does nothing.
TAudioWake::TAudioWake() : FHandle(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

TAudioWake::~TAudioWake()
{
    if (FHandle >= 0)
        close(FHandle);
}

void TAudioWake::Raise() noexcept
{
    const std::uint64_t one = 1;
    if (FHandle >= 0)
        static_cast<void>(write(FHandle, &one, sizeof one)); // a full counter is raised already
}

#else

TAudioWake::TAudioWake() = default;
TAudioWake::~TAudioWake() = default;
void TAudioWake::Raise() noexcept {}

#endif
