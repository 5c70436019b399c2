#include "FileWriting.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <numeric>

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

// Each file's share of the writing: its weight over all weights, or equal
// shares when the weights are missing or all zero.
std::vector<double> sharesOf(const std::vector<double>& weights, std::size_t files)
{
    const double total = weights.size() == files ? std::accumulate(weights.begin(), weights.end(), 0.0) : 0.0;
    if (!(total > 0.0))
        return std::vector<double>(files, files > 0 ? 1.0 / static_cast<double>(files) : 0.0);
    std::vector<double> shares(files);
    for (std::size_t i = 0; i < files; ++i)
        shares[i] = weights[i] / total;
    return shares;
}

RunOutcome writeInOrder(const std::vector<std::shared_ptr<const OutputWriter>>& writers, const std::string& folder,
    const RunProducts& products, const FileReport& report, const std::function<void(const OutputWriter&)>& placed,
    const std::vector<double>& shares)
{
    const int files = static_cast<int>(writers.size());
    double done = 0.0;
    for (int i = 0; i < files; ++i) {
        const OutputWriter& writer = *writers[static_cast<std::size_t>(i)];
        if (report)
            report(("Writing " + writer.fileName()).c_str(), done);
        RunOutcome outcome = writeReplacing(writer, folder, products);
        if (!outcome) {
            outcome.filesWritten = i;
            return outcome;
        }
        if (placed)
            placed(writer);
        done += shares[static_cast<std::size_t>(i)];
    }
    return {};
}

RunOutcome writeSet(const std::vector<std::shared_ptr<const OutputWriter>>& writers, const std::string& folder,
    const RunProducts& products, StagedFiles& staged, int threads, const FileReport& report,
    const std::function<void(const OutputWriter&)>& placed, const std::vector<double>& shares,
    const std::vector<double>& seconds, const std::function<std::string()>& beforePlacing)
{
    const int files = static_cast<int>(writers.size());
    // The files are independent: a second thread writes some of them while
    // this one writes the rest (each takes the next file not yet taken), so
    // the slowest encoder (the GeoTIFF's deflate) overlaps the PNGs. Only
    // this thread reports progress: as it starts each of its files, and,
    // once none is left to take, as each file the other still writes
    // completes, so the last report names what is really being written;
    // meanwhile its share moves on with the time the file is expected to
    // take (seconds), up to nine tenths of it, so a long last file does not
    // hold the bar still. After a failure no further file is started; the
    // staged files go with the staging folder.
    std::vector<std::string> reasons(static_cast<std::size_t>(files));
    std::vector<char> failedFile(static_cast<std::size_t>(files), 0);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex progressMutex; // guards the four below
    std::condition_variable fileDone;
    std::vector<char> started(static_cast<std::size_t>(files), 0);
    std::vector<std::chrono::steady_clock::time_point> startedAt(static_cast<std::size_t>(files));
    std::vector<char> complete(static_cast<std::size_t>(files), 0);
    double done = 0.0;
    const auto writeNext = [&](bool reports) {
        for (int i = next++; i < files && !failed; i = next++) {
            const auto at = static_cast<std::size_t>(i);
            const OutputWriter& writer = *writers[at];
            double doneNow = 0.0;
            {
                const std::lock_guard<std::mutex> lock(progressMutex);
                started[at] = 1;
                startedAt[at] = std::chrono::steady_clock::now();
                doneNow = done;
            }
            if (reports && report)
                report(("Writing " + writer.fileName()).c_str(), doneNow);
            if (!writeTo(writer, staged.stagedPath(at), products, reasons[at])) {
                failedFile[at] = 1;
                failed = true;
            }
            {
                const std::lock_guard<std::mutex> lock(progressMutex);
                complete[at] = 1;
                done += shares[at];
            }
            fileDone.notify_all();
        }
    };
    // The first file started and not complete, or files when there is none.
    const auto inProgress = [&] {
        for (std::size_t i = 0; i < static_cast<std::size_t>(files); ++i)
            if (started[i] && !complete[i])
                return static_cast<int>(i);
        return files;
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
        std::unique_lock<std::mutex> lock(progressMutex);
        for (int open = inProgress(); open < files; open = inProgress()) {
            const auto at = static_cast<std::size_t>(open);
            const double expected = seconds.size() == static_cast<std::size_t>(files) ? seconds[at] : 0.0;
            const double elapsed
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt[at]).count();
            const double doneNow = done + (expected > 0.0 ? shares[at] * std::min(0.9, elapsed / expected) : 0.0);
            lock.unlock();
            if (report)
                report(("Writing " + writers[at]->fileName()).c_str(), doneNow);
            lock.lock();
            fileDone.wait_for(lock, std::chrono::milliseconds(250), [&] { return complete[at] != 0; });
        }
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
    const std::function<void(const OutputWriter&)>& placed, const std::vector<double>& weights,
    const std::function<std::string()>& beforePlacing)
{
    const std::vector<double> shares = sharesOf(weights, writers.size());
    if (staged)
        return writeSet(writers, folder, products, *staged, threads, report, placed, shares, weights, beforePlacing);
    return writeInOrder(writers, folder, products, report, placed, shares);
}
