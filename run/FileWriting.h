#pragma once
// Writing a run's files: each as a replacement file (ReplacementFile.h),
// under a temporary name beside its final one and renamed when complete, so
// a failure never leaves a partial file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OutputWriter.h"
#include "PlanetRun.h"

// Hears "Writing <file>" with the number of files already written, on the
// calling thread only.
using FileReport = std::function<void(const char* message, int written, int files)>;

// Writes every writer's file into folder, on this thread and (unless
// threads is 1) one more, the same bytes either way. The first failure in
// the writers' order, or success.
RunOutcome writeFiles(const std::vector<std::shared_ptr<const OutputWriter>>& writers, const std::string& folder,
    const RunProducts& products, int threads, const FileReport& report = {});
