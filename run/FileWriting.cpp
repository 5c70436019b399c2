#include "FileWriting.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Permission bits a new file gets from open(): 0666 less the umask. mkstemp
// makes its files 0600, so the finished file is given these instead.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes one file under a temporary name beside its final one, gives it
// `mode` and renames it when complete; the temporary is removed on any
// failure.
RunOutcome writeFile(const OutputWriter& writer, const std::string& folder, const RunProducts& products, mode_t mode)
{
    // A file name may hold folders of its own ("maps/mars.bmp"); the
    // temporary goes beside the final file, so the rename never crosses file
    // systems.
    const std::filesystem::path finalFile = std::filesystem::path(folder) / writer.fileName();
    const std::string finalPath = finalFile.string();
    std::string hidden(".");
    hidden.append(finalFile.filename().string()).append(".XXXXXX");
    std::string temporary = (finalFile.parent_path() / hidden).string();
    const int fd = ::mkstemp(temporary.data());
    std::string reason;
    if (fd < 0) {
        reason = std::strerror(errno);
    } else {
        ::fchmod(fd, mode);
        ::close(fd);
        if (writer.write(temporary, products, reason)) {
            if (std::rename(temporary.c_str(), finalPath.c_str()) == 0)
                return {};
            reason = std::strerror(errno);
        }
        std::remove(temporary.c_str());
    }
    return {RunOutcome::Failure::CannotWrite, "Cannot write \"" + finalPath + "\": " + reason};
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
    const mode_t mode = newFileMode(); // once: reading the umask briefly changes it for every thread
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
            outcome = writeFile(writer, folder, products, mode);
            if (!outcome)
                failed = true;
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
        for (int later = i + 1; later < files && later < next; ++later)
            if (written[static_cast<std::size_t>(later)]) {
                std::error_code ignored;
                std::filesystem::remove(
                    std::filesystem::path(folder) / writers[static_cast<std::size_t>(later)]->fileName(), ignored);
            }
        return written[static_cast<std::size_t>(i)];
    }
    return {};
}
