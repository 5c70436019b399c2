// Whole-or-nothing file writing (see ReplacementFile.h).
//
// The temporary file has the target's name inside a staging folder of this
// run in the target's folder, so the rename never crosses file systems. It
// is created with mode 0666 and the process's umask like any new file, and
// takes the mode of the regular file it replaces.
#include "ReplacementFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RunFolders.h"

ReplacementFile::ReplacementFile(const char* name)
{
    if (!name || !*name) {
        failure = name ? ENOENT : EINVAL;
        return;
    }
    const std::string path = name;
    struct stat existing { };
    const bool exists = lstat(name, &existing) == 0;
    if (!exists && errno != ENOENT) {
        failure = errno;
        return;
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        failure = EISDIR;
        return;
    }
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        failure = NotRegularFile;
        return;
    }
    // Renaming would replace a file the process may not write to.
    if (exists && S_ISREG(existing.st_mode) && access(name, W_OK) != 0) {
        failure = errno;
        return;
    }
    const std::size_t slash = path.rfind('/');
    targetName = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (targetName.empty() || targetName == "." || targetName == "..") {
        failure = EISDIR;
        return;
    }
    const std::string folderPart = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    folder = open(folderPart.empty() ? "." : folderPart.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        failure = errno;
        return;
    }
    staging = RunFolders::make(folder, stagingName);
    if (staging < 0) {
        failure = errno;
        return;
    }
    stagedName = targetName == RunFolders::MarkerName ? targetName + ".new" : targetName;
    const int fd = openat(staging, stagedName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        failure = errno;
        discard();
        return;
    }
    temporary = folderPart + stagingName + "/" + stagedName;
    if (exists && S_ISREG(existing.st_mode))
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
    if (written && renameat(staging, stagedName.c_str(), folder, targetName.c_str()) != 0) {
        written = false;
        failure = errno;
    }
    discard();
    return written;
}

void ReplacementFile::discard()
{
    if (out) {
        std::fclose(out);
        out = nullptr;
    }
    temporary.clear();
    if (staging >= 0) {
        RunFolders::remove(folder, stagingName, staging);
        staging = -1;
    }
    if (folder >= 0) {
        close(folder);
        folder = -1;
    }
}
