#include "AudioWake.h"

#ifdef __linux__
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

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

bool TAudioWake::Take() noexcept
{
    std::uint64_t count = 0;
    return FHandle >= 0 && read(FHandle, &count, sizeof count) == sizeof count && count > 0;
}

#else

TAudioWake::TAudioWake() = default;
TAudioWake::~TAudioWake() = default;
void TAudioWake::Raise() noexcept {}
bool TAudioWake::Take() noexcept { return false; }

#endif
