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
#include <thread>
#include <vector>

// How sweeps are shared out; tests change these to show that the thread
// count does not change a single byte.
struct SweepSharing {
    std::atomic<int> threads{0};          // most parts per sweep; 0 = one per core, at most 8
    std::atomic<int> smallestPart{16384}; // items; below this a thread does not pay
};
inline SweepSharing sweepSharing;

// Parts the sweep of count items is cut into (1 on a single core).
inline int sweepPartsFor(int count)
{
    int parts = sweepSharing.threads.load();
    if (parts <= 0)
        parts = static_cast<int>(std::min(std::max(1u, std::thread::hardware_concurrency()), 8u));
    const int smallest = std::max(1, sweepSharing.smallestPart.load());
    return std::max(1, std::min(parts, count / smallest));
}

// The one place threads are started: calls work(thread) for thread =
// 0..threads-1, thread 0 on the calling thread after the others are started.
// Returns once every call is done. A thread the system refuses is run on the
// calling thread instead, so the work is the same, only slower.
template <typename Work> void runOnThreads(int threads, Work work)
{
    std::vector<std::thread> helpers;
    if (threads > 1)
        helpers.reserve(static_cast<size_t>(threads - 1));
    for (int thread = 1; thread < threads; ++thread) {
        try {
            helpers.emplace_back([&work, thread] { work(thread); });
        } catch (...) {
            work(thread);
        }
    }
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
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
