#include "FileWriting.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "ReplacementFile.h"

namespace {

std::string reasonFor(int error)
{
    if (error == ReplacementFile::NotRegularFile)
        return "not a regular file";
    return error != 0 ? std::strerror(error) : UnknownWriteReason;
}

// Writes one file as a replacement file beside its final one (links
// followed, an existing file's mode kept, the data synced before the
// rename); the temporary is removed on any failure.
RunOutcome writeFile(const OutputWriter& writer, const std::string& folder, const RunProducts& products)
{
    // A file name may hold folders of its own ("maps/mars.bmp").
    const std::string finalPath = (std::filesystem::path(folder) / writer.fileName()).string();
    ReplacementFile file(finalPath.c_str());
    std::string reason;
    if (!file.stream()) {
        reason = reasonFor(file.error());
    } else if (writer.write(file.temporaryName(), products, reason)) {
        if (file.commit())
            return {};
        reason = reasonFor(file.error());
    }
    RunOutcome outcome;
    outcome.failure = RunOutcome::Failure::CannotWrite;
    outcome.message = "Cannot write \"" + finalPath + "\": " + reason;
    outcome.path = finalPath;
    outcome.reason = reason;
    return outcome;
}

} // namespace

RunOutcome writeFiles(const std::vector<std::shared_ptr<const OutputWriter>>& writers, const std::string& folder,
    const RunProducts& products, int threads, const FileReport& report)
{
    const int files = static_cast<int>(writers.size());
    // The files are independent: a second thread writes some of them while
    // this one writes the rest (each takes the next file not yet taken), so
    // the slowest encoder (the GeoTIFF's deflate) overlaps the PNGs. Only
    // this thread reports progress. The outcome is that of writing them one
    // by one: after a failure no further file is started, and files after
    // the first failing one that the other thread completed are removed.
    std::vector<RunOutcome> written(static_cast<std::size_t>(files));
    // Files whose writing completed; each entry is set by the one thread
    // that wrote that file and read after both have finished.
    std::vector<char> completed(static_cast<std::size_t>(files), 0);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    const auto writeNext = [&](bool reports) {
        for (int i = next++; i < files && !failed; i = next++) {
            const OutputWriter& writer = *writers[static_cast<std::size_t>(i)];
            if (reports && report) {
                const std::string message = "Writing " + writer.fileName();
                report(message.c_str(), done.load(), files);
            }
            RunOutcome& outcome = written[static_cast<std::size_t>(i)];
            outcome = writeFile(writer, folder, products);
            if (!outcome)
                failed = true;
            else
                completed[static_cast<std::size_t>(i)] = 1;
            ++done;
        }
    };
    {
        std::vector<std::jthread> helpers;
        if (files > 1 && threads != 1) {
            try {
                helpers.emplace_back(writeNext, false);
            } catch (const std::system_error&) {
                // No second thread: this one writes every file.
            }
        }
        writeNext(true);
    }
    for (int i = 0; i < files; ++i) {
        if (written[static_cast<std::size_t>(i)])
            continue;
        // Only files this call wrote: one never started keeps what it held.
        for (int later = i + 1; later < files; ++later)
            if (completed[static_cast<std::size_t>(later)]) {
                std::error_code ignored;
                std::filesystem::remove(
                    std::filesystem::path(folder) / writers[static_cast<std::size_t>(later)]->fileName(), ignored);
            }
        // Every file before the first failing one was taken before it and completed.
        written[static_cast<std::size_t>(i)].filesWritten = i;
        return written[static_cast<std::size_t>(i)];
    }
    return {};
}
