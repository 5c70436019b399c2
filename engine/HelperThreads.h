#pragma once
// The threads that help the calling thread with its share of a sweep, of a
// picture's rows or of a set of files.
//
// Every helper gets a stack of HelperStackBytes, whatever the process's
// stack limit (ulimit -s) makes the system's default: the helpers' work is
// flat loops over large blocks and a few library calls, which need little
// stack, and a fixed size lets the memory check count exactly what the
// helpers map (helperThreadBytes() each, while they run and after, as the C
// library keeps a finished thread's stack for the next one).
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <pthread.h>

// Bytes of stack of every helper thread; the system adds a guard page.
constexpr std::size_t HelperStackBytes = std::size_t{2} << 20;

// Address space one helper thread maps, in bytes: its stack and guard page.
double helperThreadBytes();

// Cores this process may run on (its CPU affinity, as taskset sets it), at
// least 1.
int coresOfThisProcess();

// Helper threads started and not yet joined, in all groups: each holds its
// stack mapped until then.
int helperThreadsInUse();
// The most that helperThreadsInUse came to since the last reset: what a run
// had at its peak, to hold the memory figures to.
int helperThreadsHighWater();
// Starts a new high-water mark at the helpers in use now.
void resetHelperThreadsHighWater();

// Helpers started together and joined together: when the group goes, or at
// joinAll().
class HelperThreads {
public:
    HelperThreads() = default;
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;
    ~HelperThreads();

    // Starts work() on a new thread. false when the system refuses the
    // thread (no memory for its stack, too many threads): nothing was
    // started and work is left to the caller.
    bool start(std::function<void()> work);
    // Waits until every started helper has returned.
    void joinAll();

private:
    struct Helper {
        pthread_t id{};
        std::function<void()> work;
    };
    std::vector<std::unique_ptr<Helper>> helpers;
};
