#pragma once
// Splitting a sweep over independent items between the cores.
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

// Calls work(part, begin, end) for consecutive ranges covering 0..count-1,
// part 0 on the calling thread. Returns once every part is done.
template <typename Work> void sweepInParallel(int count, int parts, Work work)
{
    if (parts <= 1) {
        work(0, 0, count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(parts - 1));
    const auto rangeStart
        = [count, parts](int part) { return static_cast<int>(static_cast<long long>(count) * part / parts); };
    for (int part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back([&work, part, &rangeStart] { work(part, rangeStart(part), rangeStart(part + 1)); });
        } catch (...) {
            // No thread to be had: this part runs here, the result is the same.
            work(part, rangeStart(part), rangeStart(part + 1));
        }
    }
    work(0, 0, rangeStart(1));
    for (std::thread& helper : helpers)
        helper.join();
}
