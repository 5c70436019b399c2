#pragma once
// Splitting work between the cores, for the engine's sweeps and the
// renderer's rows alike.
//
// Only sweeps whose items touch disjoint records and whose combined result
// does not depend on the order (per-point updates, minima, maxima, counts)
// may use this: the result is then the same bytes whatever the thread count.
// Small sweeps run on the calling thread, where starting threads would cost
// more than they save.
#include <algorithm>
#include <atomic>

#include "HelperThreads.h"

// How sweeps are shared out; tests change these to show that the thread
// count does not change a single byte.
struct SweepSharing {
    std::atomic<int> threads{0};          // most parts per sweep; 0 = one per core, at most 8
    std::atomic<int> smallestPart{16384}; // items; below this a thread does not pay
};
inline SweepSharing sweepSharing;

// The most parts any sweep is cut into (1 on a single core).
inline int mostSweepParts()
{
    const int parts = sweepSharing.threads.load();
    return parts > 0 ? parts : std::min(coresOfThisProcess(), 8);
}

// Parts the sweep of count items is cut into (1 on a single core).
inline int sweepPartsFor(int count)
{
    const int smallest = std::max(1, sweepSharing.smallestPart.load());
    return std::max(1, std::min(mostSweepParts(), count / smallest));
}

// The one place threads are started: calls work(thread) for thread =
// 0..threads-1, thread 0 on the calling thread after the others are started.
// Returns once every call is done. A thread the system refuses is run on the
// calling thread instead, so the work is the same, only slower.
template <typename Work> void runOnThreads(int threads, Work work)
{
    HelperThreads helpers;
    for (int thread = 1; thread < threads; ++thread) {
        bool started = false;
        try {
            started = helpers.start([&work, thread] { work(thread); });
        } catch (...) {
        }
        if (!started)
            work(thread);
    }
    work(0);
    helpers.joinAll();
}

// Calls work(part, begin, end) for consecutive ranges covering 0..count-1,
// part 0 on the calling thread. Returns once every part is done.
template <typename Work> void sweepInParallel(int count, int parts, Work work)
{
    if (parts <= 1) {
        work(0, 0, count);
        return;
    }
    const auto rangeStart
        = [count, parts](int part) { return static_cast<int>(static_cast<long long>(count) * part / parts); };
    runOnThreads(parts, [&](int part) { work(part, rangeStart(part), rangeStart(part + 1)); });
}
