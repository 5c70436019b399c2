#include "StagedFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Syncs a file of a folder (never through a link); 0 or the errno.
int syncFile(int folder, const std::string& name)
{
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = fsync(fd) != 0 ? errno : 0;
    close(fd);
    return error;
}

// Syncs an open folder; folders on some file systems cannot be synced, and
// their entries are then as safe as that file system makes them.
int syncFolder(int folder)
{
    return fsync(folder) != 0 && errno != EINVAL ? errno : 0;
}

// Sets not yet committed or gone, for the exit() handler. Made before the
// handler is registered, so it outlives the handler's call.
struct LiveSets {
    std::mutex mutex;
    std::vector<StagedFiles*> sets;
};

LiveSets& liveSets()
{
    static LiveSets live;
    return live;
}

void forget(StagedFiles* set)
{
    LiveSets& live = liveSets();
    const std::lock_guard lock(live.mutex);
    std::erase(live.sets, set);
}

} // namespace

StagedFiles::StagedFiles(const std::vector<std::string>& paths)
{
    {
        LiveSets& live = liveSets();
        static const bool handled = std::atexit(removeAbandoned) == 0;
        (void)handled;
        const std::lock_guard lock(live.mutex);
        live.sets.push_back(this);
    }
    files.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        File file;
        file.given = paths[i];
        if (file.given.empty()) {
            fail(file.given, std::strerror(ENOENT));
            return;
        }
        const fs::path target(file.given);
        if (!target.has_filename() || target.filename() == "." || target.filename() == "..") {
            fail(file.given, std::strerror(EISDIR));
            return;
        }
        file.name = target.filename().string();
        // The folder part is the user's to name, links and all; the final
        // name is never followed.
        const std::string folderPath = target.has_parent_path() ? target.parent_path().string() : ".";
        const int fd = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            fail(file.given, std::strerror(errno));
            return;
        }
        struct stat opened { };
        fstat(fd, &opened);
        file.folder = folders.size();
        for (std::size_t f = 0; f < folders.size(); ++f) {
            struct stat known { };
            fstat(folders[f].descriptor, &known);
            if (known.st_dev == opened.st_dev && known.st_ino == opened.st_ino) {
                file.folder = f;
                break;
            }
        }
        if (file.folder == folders.size()) {
            Folder folder;
            folder.path = folderPath;
            folder.descriptor = fd;
            folders.push_back(folder);
        } else {
            close(fd);
        }
        files.push_back(file);
    }
    // A later entry for the same file wins; the earlier ones are written
    // aside and dropped.
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t later = i + 1; later < files.size(); ++later)
            if (files[later].folder == files[i].folder && files[later].name == files[i].name)
                files[i].superseded = true;

    if (!lockFolders())
        return;
    for (const Folder& folder : folders)
        RunFolders::clearAbandoned(folder.descriptor, true);
    if (!checkTargets())
        return;
    for (std::size_t f = 0; f < folders.size(); ++f) {
        Folder& folder = folders[f];
        std::string name;
        const int made = RunFolders::make(folder.descriptor, name);
        if (made < 0) {
            const int error = errno;
            // Named after the first file that goes there: that is what cannot be written.
            for (const File& file : files)
                if (file.folder == f) {
                    fail(file.given, std::strerror(error));
                    break;
                }
            return;
        }
        folder.staging = name;
        folder.stagingFolder = made;
        folder.complete = CompletePrefix + name.substr(std::strlen(StagingPrefix));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        File& file = files[i];
        file.inStaging = file.superseded ? ".superseded-" + std::to_string(i) : file.name;
        // Beside the marker, under a name of its own.
        if (file.inStaging == RunFolders::MarkerName)
            file.inStaging += ".new";
        file.staged = folders[file.folder].path + "/" + folders[file.folder].staging + "/" + file.inStaging;
    }
}

StagedFiles::~StagedFiles()
{
    forget(this);
    if (!committed)
        removeStaging();
    for (Folder& folder : folders) {
        if (folder.stagingFolder >= 0)
            close(folder.stagingFolder);
        close(folder.descriptor); // and the lock with it
    }
}

// Returns false so that callers can report and leave in one statement. Since ok() tests whether
// failure is empty, a call here also blocks any later commit.
bool StagedFiles::fail(const std::string& path, const std::string& why)
{
    failedName = path;
    failedReason = why;
    failure = "Cannot write \"" + path + "\": " + why;
    return false;
}

bool StagedFiles::lockFolders()
{
    for (const Folder& folder : folders) {
        if (flock(folder.descriptor, LOCK_EX | LOCK_NB) == 0)
            continue;
        if (errno == EWOULDBLOCK) {
            failedName = folder.path;
            failedReason = "in use by another run";
            failure = "Output folder \"" + folder.path + "\" is in use by another run";
            return false;
        }
        // A file system without locks (ENOLCK) is written unlocked, as
        // before there were locks: refusing would leave it unwritable.
    }
    return true;
}

bool StagedFiles::checkTargets()
{
    for (const File& file : files) {
        if (file.superseded)
            continue;
        const int folder = folders[file.folder].descriptor;
        struct stat existing { };
        if (fstatat(folder, file.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return fail(file.given, std::strerror(errno));
        }
        if (S_ISLNK(existing.st_mode))
            continue; // the rename replaces the link itself
        if (S_ISDIR(existing.st_mode))
            return fail(file.given, std::strerror(EISDIR));
        if (!S_ISREG(existing.st_mode))
            return fail(file.given, NotRegularFileReason);
        // Renaming would replace a file the process may not write to.
        if (faccessat(folder, file.name.c_str(), W_OK, 0) != 0)
            return fail(file.given, std::strerror(errno));
    }
    return true;
}

bool StagedFiles::commit(const std::function<void(std::size_t)>& placed)
{
    if (!ok() || committed)
        return false;
    for (const File& file : files) {
        const Folder& folder = folders[file.folder];
        if (file.superseded) {
            unlinkat(folder.stagingFolder, file.inStaging.c_str(), 0);
            continue;
        }
        if (const int error = syncFile(folder.stagingFolder, file.inStaging); error != 0)
            return fail(file.given, std::strerror(error));
        // The new file takes the mode of the regular file it replaces; only a courtesy.
        struct stat existing { };
        if (fstatat(folder.descriptor, file.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(existing.st_mode)) {
            [[maybe_unused]] const int courtesy
                = fchmodat(folder.stagingFolder, file.inStaging.c_str(), existing.st_mode & 07777, 0);
        }
    }
    for (const Folder& folder : folders) {
        if (const int error = syncFolder(folder.stagingFolder); error != 0)
            return fail(folder.path, std::strerror(error));
        // The name still stands for the folder made: renaming a link or
        // another folder put there since would put the wrong files in place.
        struct stat made { };
        struct stat named { };
        if (fstat(folder.stagingFolder, &made) != 0
            || fstatat(folder.descriptor, folder.staging.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
            || made.st_dev != named.st_dev || made.st_ino != named.st_ino)
            return fail(folder.path + "/" + folder.staging, "moved while the files were written");
    }
    if (!checkTargets())
        return false;

    // The set is decided once every staging folder has its complete name.
    for (std::size_t f = 0; f < folders.size(); ++f) {
        Folder& folder = folders[f];
        if (renameat(folder.descriptor, folder.staging.c_str(), folder.descriptor, folder.complete.c_str()) == 0) {
            folder.renamed = true;
            continue;
        }
        const int error = errno;
        for (std::size_t back = 0; back < f; ++back)
            if (renameat(folders[back].descriptor, folders[back].complete.c_str(), folders[back].descriptor,
                    folders[back].staging.c_str())
                == 0)
                folders[back].renamed = false;
        return fail(folder.path, std::strerror(error));
    }
    for (const Folder& folder : folders)
        fsync(folder.descriptor);
    committed = true;

    bool allPlaced = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& file = files[i];
        if (file.superseded)
            continue;
        const Folder& folder = folders[file.folder];
        if (renameat(folder.stagingFolder, file.inStaging.c_str(), folder.descriptor, file.name.c_str()) != 0) {
            // What is left stays in the complete folder for the next run.
            if (allPlaced)
                fail(file.given, std::strerror(errno));
            allPlaced = false;
            continue;
        }
        if (placed)
            placed(i);
    }
    for (Folder& folder : folders) {
        if (allPlaced) {
            RunFolders::remove(folder.descriptor, folder.complete, folder.stagingFolder);
            folder.stagingFolder = -1;
        }
        fsync(folder.descriptor);
    }
    return allPlaced;
}

// Needed because exit() does not run the destructors of local objects, so a set on the stack would
// leave its staging behind. Committed sets are skipped, since their complete folders may still
// hold files to be placed.
void StagedFiles::removeAbandoned()
{
    LiveSets& live = liveSets();
    const std::lock_guard lock(live.mutex);
    for (StagedFiles* set : live.sets)
        if (!set->committed)
            set->removeStaging();
    live.sets.clear();
}

void StagedFiles::removeStaging()
{
    for (Folder& folder : folders) {
        if (folder.stagingFolder < 0)
            continue;
        RunFolders::remove(folder.descriptor, folder.renamed ? folder.complete : folder.staging, folder.stagingFolder);
        folder.stagingFolder = -1;
    }
}
