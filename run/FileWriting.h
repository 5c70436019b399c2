#pragma once
// Writing a run's files, in one of two ways:
// - as one set (StagedFiles.h): every file into the run's staging folders,
//   on this thread and one more, and put in place together once all are
//   complete, so a failure leaves the old set as it was;
// - in order (no staging given): each as a replacement file
//   (ReplacementFile.h) under a temporary name beside its final one, renamed
//   when complete, none started after the first failure.
// Neither ever leaves a partial file under a final name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OutputWriter.h"
#include "PlanetRun.h"
#include "StagedFiles.h"

// Hears "Writing <file>", naming a file being written, with the share of
// the writing done (the weights of the files complete over all weights), on
// the calling thread only.
using FileReport = std::function<void(const char* message, double done)>;

// The final path of a writer's file in folder ("" = the name as given).
std::string finalPathOf(const OutputWriter& writer, const std::string& folder);

// Writes every writer's file into folder: into staged's staging folders and
// then in place when staged is given (made from the writers' final paths in
// the same order), in order otherwise. threads 1 writes on this thread
// alone; the bytes are the same either way. placed hears each writer once
// its file is in place, on this thread. weights (one a writer, the seconds
// each file is expected to take; empty: all alike) steer report's share.
// While another thread still writes once this one has no file left, report
// names that file, as each one completes and a few times a second.
// beforePlacing (a set only) is asked once every file is complete: a
// non-empty answer is the run's failure, the old set left as it was. The
// first failure in the writers' order, or success.
RunOutcome writeFiles(const std::vector<std::shared_ptr<const OutputWriter>>& writers, const std::string& folder,
    const RunProducts& products, StagedFiles* staged, int threads, const FileReport& report = {},
    const std::function<void(const OutputWriter&)>& placed = {}, const std::vector<double>& weights = {},
    const std::function<std::string()>& beforePlacing = {});
