#pragma once
// How much memory this process can still get before a run starts.
//
// Free memory of the whole machine is not enough to go by: a process in a
// control group is killed by the group's limit long before the machine runs
// short, and one under an address-space limit (ulimit -v) sees its
// allocations fail. The figure used is the smallest of
//   - MemAvailable of /proc/meminfo;
//   - for the process's own memory control group and every group above it,
//     the limit less the usage (version 2: memory.max and memory.current;
//     version 1: memory.limit_in_bytes and memory.usage_in_bytes), the
//     groups found through /proc/self/cgroup and /proc/self/mountinfo;
//   - the address-space limit (RLIMIT_AS) less the address space already
//     mapped (VmSize of /proc/self/status).
// Worked example: 8 GiB available, a group limit of 300 MiB with 20 MiB used
// and no address-space limit give 280 MiB.
#include <functional>
#include <string>

struct MemorySources {
    // The whole text of a file, "" when it cannot be read.
    std::function<std::string(const std::string& path)> readText;
    // RLIMIT_AS in bytes; infinity when there is none.
    double addressSpaceLimit = 0.0;
    // Address space the stacks of the helper threads still to start take,
    // in bytes (HelperThreads.h).
    double threadStacks = 0.0;
};

// The files and limits of this process, for work that will have at most
// helperThreads helper threads running at once.
MemorySources systemMemorySources(int helperThreads);

// Bytes the process can still get, never negative; infinity when no source
// gives a figure.
double availableMemoryFrom(const MemorySources& sources);
