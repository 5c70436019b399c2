// Rows on all cores: a shared counter hands out the next row to whichever
// thread asks first; the calling thread works too and alone reports progress.
// Example with 4 rows and 2 threads: the helper may take rows 0 and 2 while
// the caller takes 1 and 3, reporting 0, then 0.5 (rows 0 and 1 done), then
// 1 (all done) and 1 at the end.
#include <algorithm>
#include <atomic>
#include <thread>

#include "ParallelSweep.h"
#include "RowWorkers.h"

namespace {

int threadCountFor(int requested, int rows)
{
    const int threads = requested > 0 ? requested : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(threads, 1, std::max(rows, 1));
}

} // namespace

void forEachRow(
    int rows, int threads, const std::function<void(int)>& rowTask, ProgressCallback progress, const char* message)
{
    std::atomic<int> nextRow{0};
    std::atomic<int> rowsDone{0};
    const auto work = [&](bool reporting) {
        for (;;) {
            const int y = nextRow.fetch_add(1);
            if (y >= rows)
                return;
            rowTask(y);
            const int done = rowsDone.fetch_add(1) + 1;
            if (reporting && progress)
                progress(static_cast<float>(done) / static_cast<float>(rows), message);
        }
    };
    if (progress)
        progress(0.0f, message);

    // Only the calling thread (thread 0) reports.
    runOnThreads(threadCountFor(threads, rows), [&](int thread) { work(thread == 0); });
    if (progress)
        progress(1.0f, message);
}
