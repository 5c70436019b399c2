// Rows on all cores: a shared counter hands out the next row to whichever
// thread asks first; the calling thread works too and alone reports progress.
// Example with 4 rows and 2 threads: the helper may take rows 0 and 2 while
// the caller takes 1 and 3, reporting 0, then 0.5 (rows 0 and 1 done), then
// 1 (all done) and 1 at the end.
#include <algorithm>
#include <atomic>

#include "ParallelSweep.h"
#include "RowWorkers.h"

int rowThreadCount(int rows, int threads)
{
    const int count = threads > 0 ? threads : coresOfThisProcess();
    return std::clamp(count, 1, std::max(rows, 1));
}

void forEachRow(
    int rows, int threads, const std::function<void(int)>& rowTask, ProgressCallback progress, const char* message)
{
    forEachRowOnWorkers(
        rows, threads, [&rowTask](int y, int) { rowTask(y); }, progress, message);
}

void forEachRowOnWorkers(int rows, int threads, const std::function<void(int row, int worker)>& rowTask,
    ProgressCallback progress, const char* message)
{
    std::atomic<int> nextRow{0};
    std::atomic<int> rowsDone{0};
    const auto work = [&](int worker) {
        const bool reporting = worker == 0;
        for (;;) {
            const int y = nextRow.fetch_add(1);
            if (y >= rows)
                return;
            rowTask(y, worker);
            const int done = rowsDone.fetch_add(1) + 1;
            if (reporting && progress)
                progress(static_cast<float>(done) / static_cast<float>(rows), message);
        }
    };
    if (progress)
        progress(0.0f, message);

    // Only the calling thread (worker 0) reports.
    runOnThreads(rowThreadCount(rows, threads), work);
    if (progress)
        progress(1.0f, message);
}
