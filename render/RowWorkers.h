#pragma once
// Shares the rows of a picture out between threads.
#include <functional>

#include "PlanetParams.h"

// Runs rowTask(y) once for every y in 0..rows-1 on up to `threads` threads
// (0: one per core), the calling thread among them. Rows are handed out one
// at a time, so the order in which rows finish varies, but each row's work
// must not depend on any other row's. progress (may be null) is called only
// on the calling thread: (0, message) first, then after each row the calling
// thread finishes the fraction of rows finished by all threads (never
// falling), and (1, message) last.
void forEachRow(
    int rows, int threads, const std::function<void(int)>& rowTask, ProgressCallback progress, const char* message);

// How many threads forEachRow uses for these rows, the calling thread
// included: at least 1, at most one per row.
int rowThreadCount(int rows, int threads);

// forEachRow for work that keeps state per thread: rowTask(y, worker) also
// hears which thread runs it, worker 0 being the calling thread and every
// worker below rowThreadCount(rows, threads).
void forEachRowOnWorkers(int rows, int threads, const std::function<void(int row, int worker)>& rowTask,
    ProgressCallback progress, const char* message);
