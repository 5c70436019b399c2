// Whole-or-nothing file writing (see ReplacementFile.h).
//
// The temporary file is ".<target name>.<pid>-<n>" beside the target, so the
// rename never crosses file systems. It is created with mode 0666 and the
// process's umask like any new file, and takes the mode of the file it
// replaces.
#include "ReplacementFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leaves room for the dot and the suffix within a file-name length of 255.
constexpr std::size_t LongestKeptName = 200;

} // namespace

ReplacementFile::ReplacementFile(const char* targetName)
{
    if (!targetName || !*targetName) {
        failure = targetName ? ENOENT : EINVAL;
        return;
    }
    target = targetName;
    struct stat link { };
    if (lstat(targetName, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = realpath(targetName, nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    struct stat existing { };
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        failure = errno;
        return;
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        failure = EISDIR;
        return;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        failure = NotRegularFile;
        return;
    }
    // Renaming would replace a file the process may not write to.
    if (exists && access(target.c_str(), W_OK) != 0) {
        failure = errno;
        return;
    }

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, LongestKeptName);
    static std::atomic<unsigned> attempt{0};
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temporary
            = folder + "." + name + "." + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(attempt++);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        failure = errno;
        temporary.clear();
        return;
    }
    if (exists)
        fchmod(fd, existing.st_mode & 07777); // only a courtesy: the data matter
    out = fdopen(fd, "wb");
    if (!out) {
        failure = errno;
        close(fd);
        discard();
    }
}

ReplacementFile::~ReplacementFile()
{
    discard();
}

bool ReplacementFile::commit()
{
    if (!out)
        return false;
    // A full disk often shows only when the buffered data is flushed, or
    // when the file system writes it out, so each of these counts.
    errno = 0;
    bool written = !std::ferror(out) && std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    if (!written)
        failure = errno;
    errno = 0;
    if (std::fclose(out) != 0 && written) {
        written = false;
        failure = errno;
    }
    out = nullptr;
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        failure = errno;
    }
    if (written)
        temporary.clear();
    discard();
    return written;
}

void ReplacementFile::discard()
{
    if (out) {
        std::fclose(out);
        out = nullptr;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
}
