// The memory a run may count on: free memory, control-group room and
// address-space room, read from fixture files as the system would show them.
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"
#include "HelperThreads.h"
#include "MemoryLimits.h"
#include "ParallelSweep.h"

namespace {

constexpr double MiB = 1048576.0;
// Stands for "no limit": the smallest of infinity and a figure is that figure, so such a source
// drops out. With no source at all the answer stays infinite, as the "nothing readable" row
// expects.
constexpr double None = INFINITY;

// The three figures differ widely so that reading the wrong line shows. The rows expect
// MemAvailable: 8388608 kB times 1024 is 8 GiB, written below as 8 * 1024 * MiB.
const std::string Meminfo = "MemTotal:       16384000 kB\nMemFree:         1000 kB\nMemAvailable:    8388608 kB\n";
// Both cgroup versions mounted at once: the version 1 memory controller under
// /sys/fs/cgroup/memory and the version 2 tree under /sys/fs/cgroup/unified. The limit has to be
// looked up under the first.
const std::string HybridMounts = "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
                                 "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
const std::string UnifiedMount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";

// One row of the table: the system as seen through its files, the two figures that are passed in
// directly, and the result. A path left out of the map reads as empty text, which stands for a
// file that cannot be read.
struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    double addressSpaceLimit;
    double expected;           // bytes
    double threadStacks = 0.0; // bytes
};

TEST(MemoryLimits, SmallestOfEverySource)
{
    // Each row makes one source the smallest. The version 2 group has 314572800 - 20971520 bytes,
    // 300 - 20 = 280 MiB. Its parent's limit gives 150 - 50 = 100 MiB where the group itself says
    // "max". The version 1 row gives 500 - 100 = 400 MiB, its root limit being far too large to
    // bind. The address-space rows give 64 - 10 = 54 MiB, and 200 - 40 - 16 = 144 MiB once the
    // stacks are taken off too.
    const Case cases[] = {
        {"free memory alone", {{"/proc/meminfo", Meminfo}}, None, 8 * 1024 * MiB},
        {"nothing readable", {}, None, None},
        {"version 2 group: limit less usage",
            {{"/proc/meminfo", Meminfo}, {"/proc/self/cgroup", "0::/user.slice/run\n"},
                {"/proc/self/mountinfo", UnifiedMount}, {"/sys/fs/cgroup/user.slice/run/memory.max", "314572800\n"},
                {"/sys/fs/cgroup/user.slice/run/memory.current", "20971520\n"}},
            None, 280 * MiB},
        {"version 2: a parent's limit binds when the group has none",
            {{"/proc/meminfo", Meminfo}, {"/proc/self/cgroup", "0::/user.slice/run\n"},
                {"/proc/self/mountinfo", UnifiedMount}, {"/sys/fs/cgroup/user.slice/run/memory.max", "max\n"},
                {"/sys/fs/cgroup/user.slice/run/memory.current", "1048576\n"},
                {"/sys/fs/cgroup/user.slice/memory.max", "157286400\n"},
                {"/sys/fs/cgroup/user.slice/memory.current", "52428800\n"}},
            None, 100 * MiB},
        {"version 1 memory controller beside other hierarchies",
            {{"/proc/meminfo", Meminfo},
                {"/proc/self/cgroup", "5:devices:/\n4:memory:/jobs/a1\n3:cpu,cpuacct:/\n0::/\n"},
                {"/proc/self/mountinfo", HybridMounts},
                {"/sys/fs/cgroup/memory/jobs/a1/memory.limit_in_bytes", "524288000\n"},
                {"/sys/fs/cgroup/memory/jobs/a1/memory.usage_in_bytes", "104857600\n"},
                {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
                {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "999999999\n"}},
            None, 400 * MiB},
        {"version 1 in a container: the mount's root is the group",
            {{"/proc/meminfo", Meminfo}, {"/proc/self/cgroup", "4:memory:/docker/abc\n"},
                {"/proc/self/mountinfo", "35 31 0:32 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
                {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "314572800\n"},
                {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "0\n"}},
            None, 300 * MiB},
        {"usage above the limit leaves nothing",
            {{"/proc/self/cgroup", "0::/x\n"}, {"/proc/self/mountinfo", UnifiedMount},
                {"/sys/fs/cgroup/x/memory.max", "1000\n"}, {"/sys/fs/cgroup/x/memory.current", "5000\n"}},
            None, 0.0},
        {"address-space limit less what is mapped",
            {{"/proc/meminfo", Meminfo},
                {"/proc/self/status", "Name:\tGeoweaveTest\nVmPeak:\t 20480 kB\nVmSize:\t 10240 kB\n"}},
            64 * MiB, 54 * MiB},
        {"address-space limit when the mapped size is unknown", {{"/proc/meminfo", Meminfo}}, 64 * MiB, 64 * MiB},
        {"address-space limit less what is mapped and the threads' stacks",
            {{"/proc/meminfo", Meminfo}, {"/proc/self/status", "VmSize:\t 40960 kB\n"}}, 200 * MiB, 144 * MiB,
            16 * MiB},
        {"threads' stacks count only against an address-space limit", {{"/proc/meminfo", Meminfo}}, None,
            8 * 1024 * MiB, 16 * MiB},
    };
    for (const Case& c : cases) {
        MemorySources sources;
        // Reads from the row instead of the disk, so the result does not depend on the machine.
        // The reader refers to the row rather than copying it, which holds because sources lasts
        // no longer than one turn of the loop.
        sources.readText = [&c](const std::string& path) {
            const auto found = c.files.find(path);
            return found == c.files.end() ? std::string() : found->second;
        };
        sources.addressSpaceLimit = c.addressSpaceLimit;
        sources.threadStacks = c.threadStacks;
        // Strict equality is demanded here: every figure is a whole number of bytes.
        EXPECT_EQ(availableMemoryFrom(sources), c.expected) << c.what;
    }
}

// The process's own figures are finite here, and no more than free memory.
TEST(MemoryLimits, SystemSourcesGiveAFigure)
{
    // With 0 helpers no stacks are counted, so only the process's own figures take part.
    const MemorySources system = systemMemorySources(0);
    MemorySources freeOnly = system;
    // Lets only /proc/meminfo through, which leaves the control-group and mapped-size sources
    // empty. It reads through system, not freeOnly, whose own readText is being replaced here and
    // would call itself without end.
    freeOnly.readText = [&system](const std::string& path) {
        return path == "/proc/meminfo" ? system.readText(path) : std::string();
    };
    freeOnly.addressSpaceLimit = None;
    // Taken before the free-memory figure on the other side of the comparison, so the two are
    // separate reads of a changing value.
    const double available = availableMemoryFrom(system);
    EXPECT_GT(available, 0.0);
    EXPECT_LE(available, availableMemoryFrom(freeOnly) + 64 * MiB); // free memory moves between the two reads
}

// VmSize of this process, in bytes.
double mappedBytes()
{
    std::ifstream status("/proc/self/status");
    // Finds the line by its prefix and skips the 7 characters of "VmSize:". std::stod passes over
    // the blanks and stops at the unit, so "VmSize:\t 10240 kB" gives 10240 * 1024 = 10485760
    // bytes.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stod(line.substr(7)) * 1024.0;
    // No such line, or no such file. A mapped size is never negative, so the caller's check for a
    // figure above 0 catches this.
    return -1.0;
}

// What the check counts for the helpers is what they map while they all
// run: their stacks are of the fixed size whatever the stack limit, and
// nothing else of theirs takes address space.
TEST(MemoryLimits, CountedStacksAreWhatTheHelpersMap)
{
    constexpr int Helpers = 6;
    EXPECT_EQ(systemMemorySources(Helpers).threadStacks, Helpers * helperThreadBytes());
    EXPECT_EQ(systemMemorySources(0).threadStacks, 0.0);

    // Must be read before the helpers start, since their stacks are found as the growth from this
    // figure.
    const double before = mappedBytes();
    ASSERT_GT(before, 0.0);
    std::atomic<int> waiting{0};
    std::atomic<bool> measured{false};
    double during = 0.0;
    // Seven bodies for six counted helpers: index 0 measures while the others hold their stacks
    // mapped. All seven have to run at the same time, because index 0 waits for the rest and they
    // wait for it; run one after another, they would never finish.
    runOnThreads(Helpers + 1, [&](int thread) {
        if (thread == 0) {
            while (waiting.load() < Helpers)
                std::this_thread::yield();
            // Read only once all six helpers have reported in and before any may leave. The flag
            // is set after the figure is stored, so no stack is unmapped while the size is being
            // read.
            during = mappedBytes();
            measured = true;
            return;
        }
        ++waiting;
        // Keeps this thread, and so its stack, alive until the measurement is done.
        while (!measured.load())
            std::this_thread::yield();
    });
    const double helpersMapped = during - before;
    // AddressSanitizer maps room of its own for every thread; a build
    // without it maps the stacks alone.
#ifndef GEOWEAVE_ADDRESS_SANITIZER
    EXPECT_LE(helpersMapped, systemMemorySources(Helpers).threadStacks) << helpersMapped / MiB << " MiB";
#endif
    // The lower bound, which holds under the sanitizer too: six stacks of HelperStackBytes must
    // really be mapped. Without it, a reading taken before the helpers existed would pass the
    // upper bound with a growth of 0.
    EXPECT_GE(helpersMapped, Helpers * static_cast<double>(HelperStackBytes)) << helpersMapped / MiB << " MiB";
}

} // namespace
