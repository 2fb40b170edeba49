#pragma once
// Ordinary-priority processes that keep processors busy, one per processor: the load of a
// build or a render running beside the metronome. Separate processes, so the benchmark's own
// CPU time does not count them. They end with this object, or with the benchmark.

#include <sys/types.h>

#include <vector>

class TCpuHogs {
public:
    explicit TCpuHogs(int Count);
    ~TCpuHogs();
    TCpuHogs(const TCpuHogs&) = delete;
    TCpuHogs& operator=(const TCpuHogs&) = delete;

private:
    std::vector<pid_t> FPids;
};
