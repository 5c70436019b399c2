#include "FileWriting.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "HelperThreads.h"
#include "ReplacementFile.h"

namespace {

std::string reasonFor(int error)
{
    if (error == ReplacementFile::NotRegularFile)
        return StagedFiles::NotRegularFileReason;
    return error != 0 ? std::strerror(error) : UnknownWriteReason;
}

RunOutcome cannotWrite(const std::string& path, const std::string& reason)
{
    RunOutcome outcome;
    outcome.failure = RunOutcome::Failure::CannotWrite;
    outcome.message = "Cannot write \"" + path + "\": " + reason;
    outcome.path = path;
    outcome.reason = reason;
    return outcome;
}

// A writer's own call; what it throws (memory, a library's exception) is a
// failure of its file like any other, never an escape from a thread.
bool writeTo(const OutputWriter& writer, const std::string& path, const RunProducts& products, std::string& reason)
{
    try {
        return writer.write(path, products, reason);
    } catch (const std::bad_alloc&) {
        reason = std::strerror(ENOMEM);
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = UnknownWriteReason;
    }
    return false;
}

// Writes one file as a replacement file beside its final one (links
// followed, an existing file's mode kept, the data synced before the
// rename); the temporary is removed on any failure.
RunOutcome writeReplacing(const OutputWriter& writer, const std::string& folder, const RunProducts& products)
{
    const std::string finalPath = finalPathOf(writer, folder);
    ReplacementFile file(finalPath.c_str());
    std::string reason;
    if (!file.stream()) {
        reason = reasonFor(file.error());
    } else if (writeTo(writer, file.temporaryName(), products, reason)) {
        if (file.commit())
            return {};
        reason = reasonFor(file.error());
    }
    return cannotWrite(finalPath, reason);
}

RunOutcome writeInOrder(const std::vector<std::shared_ptr<const OutputWriter>>& writers, const std::string& folder,
    const RunProducts& products, const FileReport& report, const std::function<void(const OutputWriter&)>& placed)
{
    const int files = static_cast<int>(writers.size());
    for (int i = 0; i < files; ++i) {
        const OutputWriter& writer = *writers[static_cast<std::size_t>(i)];
        if (report)
            report(("Writing " + writer.fileName()).c_str(), i, files);
        RunOutcome outcome = writeReplacing(writer, folder, products);
        if (!outcome) {
            outcome.filesWritten = i;
            return outcome;
        }
        if (placed)
            placed(writer);
    }
    return {};
}

RunOutcome writeSet(const std::vector<std::shared_ptr<const OutputWriter>>& writers, const std::string& folder,
    const RunProducts& products, StagedFiles& staged, int threads, const FileReport& report,
    const std::function<void(const OutputWriter&)>& placed, const std::function<std::string()>& beforePlacing)
{
    const int files = static_cast<int>(writers.size());
    // The files are independent: a second thread writes some of them while
    // this one writes the rest (each takes the next file not yet taken), so
    // the slowest encoder (the GeoTIFF's deflate) overlaps the PNGs. Only
    // this thread reports progress. After a failure no further file is
    // started; the staged files go with the staging folder.
    std::vector<std::string> reasons(static_cast<std::size_t>(files));
    std::vector<char> failedFile(static_cast<std::size_t>(files), 0);
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    const auto writeNext = [&](bool reports) {
        for (int i = next++; i < files && !failed; i = next++) {
            const auto at = static_cast<std::size_t>(i);
            const OutputWriter& writer = *writers[at];
            if (reports && report)
                report(("Writing " + writer.fileName()).c_str(), done.load(), files);
            if (!writeTo(writer, staged.stagedPath(at), products, reasons[at])) {
                failedFile[at] = 1;
                failed = true;
            }
            ++done;
        }
    };
    {
        // Without a second thread this one writes every file.
        HelperThreads helpers;
        if (files > 1 && threads != 1) {
            try {
                helpers.start([&writeNext] { writeNext(false); });
            } catch (const std::bad_alloc&) {
            }
        }
        writeNext(true);
    }
    for (int i = 0; i < files; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (!failedFile[at])
            continue;
        RunOutcome outcome = cannotWrite(finalPathOf(*writers[at], folder), reasons[at]);
        // Nothing is in place before the whole set is.
        outcome.filesWritten = 0;
        return outcome;
    }
    if (beforePlacing) {
        if (std::string refused = beforePlacing(); !refused.empty()) {
            RunOutcome outcome;
            outcome.failure = RunOutcome::Failure::CannotWrite;
            outcome.message = refused;
            outcome.reason = refused;
            return outcome;
        }
    }
    const bool whole = staged.commit([&](std::size_t i) {
        if (placed)
            placed(*writers[i]);
    });
    if (!whole)
        return cannotWrite(staged.failedPath(), staged.reason());
    return {};
}

} // namespace

std::string finalPathOf(const OutputWriter& writer, const std::string& folder)
{
    // A file name may hold folders of its own ("maps/mars.bmp").
    return (std::filesystem::path(folder) / writer.fileName()).string();
}

RunOutcome writeFiles(const std::vector<std::shared_ptr<const OutputWriter>>& writers, const std::string& folder,
    const RunProducts& products, StagedFiles* staged, int threads, const FileReport& report,
    const std::function<void(const OutputWriter&)>& placed, const std::function<std::string()>& beforePlacing)
{
    if (staged)
        return writeSet(writers, folder, products, *staged, threads, report, placed, beforePlacing);
    return writeInOrder(writers, folder, products, report, placed);
}
