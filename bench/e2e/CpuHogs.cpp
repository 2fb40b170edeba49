#include "CpuHogs.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void Hog()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the benchmark
    setpriority(PRIO_PROCESS, 0, 0);  // ordinary priority, whatever the benchmark runs at
    for (;;)
        __asm__ volatile("" ::: "memory"); // a side effect the compiler keeps: the loop spins
}

} // namespace

TCpuHogs::TCpuHogs(int Count)
{
    for (int i = 0; i < Count; ++i) {
        const pid_t pid = fork();
        if (pid == 0)
            Hog();
        if (pid > 0)
            FPids.push_back(pid);
    }
}

TCpuHogs::~TCpuHogs()
{
    for (const pid_t pid : FPids)
        kill(pid, SIGKILL);
    for (const pid_t pid : FPids)
        waitpid(pid, nullptr, 0);
}
