#include "QuietStdio.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#define write _write
#else
#include <unistd.h>
#endif

namespace {

std::mutex gLock;
int gDepth = 0;       // guarded by gLock
int gSaved[2] = {-1, -1}; // the real descriptors while redirected; guarded by gLock

int OpenNull()
{
#ifdef _WIN32
    return _open("NUL", _O_WRONLY);
#else
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
}

// What is still buffered belongs where the stream pointed when it was written.
void FlushBoth()
{
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace

TQuietStdio::TQuietStdio()
{
    std::lock_guard lock(gLock);
    if (gDepth++ > 0)
        return;
    FlushBoth();
    const int null = OpenNull();
    if (null < 0)
        return;
    const int streams[2] = {fileno(stdout), fileno(stderr)};
    for (int i = 0; i < 2; ++i) {
        gSaved[i] = dup(streams[i]);
        if (gSaved[i] >= 0)
            dup2(null, streams[i]);
    }
    close(null);
}

TQuietStdio::~TQuietStdio()
{
    std::lock_guard lock(gLock);
    if (--gDepth > 0)
        return;
    FlushBoth(); // the libraries' buffered words go to the null device too
    const int streams[2] = {fileno(stdout), fileno(stderr)};
    for (int i = 0; i < 2; ++i) {
        if (gSaved[i] < 0)
            continue;
        dup2(gSaved[i], streams[i]);
        close(gSaved[i]);
        gSaved[i] = -1;
    }
}

void SayOnStandardError(const std::string& Line)
{
    const std::string text = Line + '\n';
    std::lock_guard lock(gLock);
    std::fflush(stderr);
    const int fd = gDepth > 0 && gSaved[1] >= 0 ? gSaved[1] : fileno(stderr);
    for (std::size_t done = 0; done < text.size();) {
        const auto n = write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nowhere left to say it
        done += static_cast<std::size_t>(n);
    }
}

