/*
 * Writes a group of files into hidden staging folders and then moves them to their final names by
 * renames. The constructor resolves the paths, locks the folders, clears up after earlier runs and
 * makes the staging folders; the caller writes to the staged paths and then calls commit. The flag
 * committed divides the two outcomes: before it is set, the destructor or the exit handler deletes
 * the staging, and afterwards whatever was not placed is kept for a later run to finish. The locks
 * last as long as the folder descriptors are open.
 */
#include "StagedFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// ".<name>.<pid>-<n>", a ReplacementFile's temporary; its pid, or 0.
long temporaryOwner(const std::string& name)
{
    if (name.size() < 5 || name[0] != '.')
        return 0;
    const std::size_t dash = name.rfind('-');
    const std::size_t dot = name.rfind('.');
    if (dash == std::string::npos || dot == std::string::npos || dot == 0 || dot > dash || dash + 1 == name.size())
        return 0;
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        if (i != dash && (name[i] < '0' || name[i] > '9'))
            return 0;
    if (dash == dot + 1)
        return 0;
    return std::strtol(name.c_str() + dot + 1, nullptr, 10);
}

// Signal 0 delivers nothing and just tests for the process. A process of another user fails with
// EPERM instead of ESRCH and so counts as alive, which keeps its files.
bool processIsGone(long pid)
{
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The names are collected before the caller acts on them, because renaming or removing entries
// during readdir may make it skip or repeat some. A folder that cannot be opened gives an empty
// list.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// lstat does not follow links, so a symbolic link to a folder is not taken for one of the staging
// folders.
bool isFolder(const std::string& path)
{
    struct stat status { };
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Syncs a file or folder by name; 0 or the errno.
int syncPath(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    // Folders on some file systems cannot be synced; their entries are then
    // as safe as that file system makes them.
    if (fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    close(fd);
    return error;
}

std::string pathInFolder(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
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
        // Registered once per process, by the first set. liveSets() has to run before this line:
        // statics and exit handlers are undone in reverse order, so the list is then destroyed
        // after the handler has used it.
        static const bool handled = std::atexit(removeAbandoned) == 0;
        (void)handled;
        const std::lock_guard lock(live.mutex);
        live.sets.push_back(this);
    }
    files.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        File file;
        file.given = paths[i];
        file.target = paths[i];
        if (file.given.empty()) {
            fail(file.given, std::strerror(ENOENT));
            return;
        }
        struct stat link { };
        // Renaming onto a link would replace the link itself. Resolving it also puts the staging
        // folder beside the real file, and so normally on the same file system, which rename
        // requires.
        if (lstat(file.target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char* resolved = realpath(file.target.c_str(), nullptr)) {
                file.target = resolved;
                std::free(resolved);
            }
        }
        const fs::path target(file.target);
        if (!target.has_filename() || target.filename() == "." || target.filename() == "..") {
            fail(file.given, std::strerror(EISDIR));
            return;
        }
        // A bare name such as "rivers.geojson" has no parent path, and an empty string cannot be
        // opened, hence ".".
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
            // Device and inode identify a folder however it is spelled, so "out/a" and "./out/b"
            // share one entry. This matters for locking: flock belongs to the open descriptor, so
            // a second descriptor for the same folder would be refused by the set's own lock.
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
            if (files[later].folder == files[i].folder
                && fs::path(files[later].target).filename() == fs::path(files[i].target).filename())
                files[i].superseded = true;

    // The order is fixed: leftovers may be touched only under the lock, and the targets are
    // checked after an earlier complete set has been moved into place, since that can change what
    // exists there.
    if (!lockFolders())
        return;
    for (Folder& folder : folders)
        if (!prepareFolder(folder))
            return;
    if (!checkTargets())
        return;
    // The pid separates processes and the counter separates sets and folders within one process.
    static std::atomic<unsigned> made{0};
    for (std::size_t f = 0; f < folders.size(); ++f) {
        Folder& folder = folders[f];
        const std::string suffix = std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(made++);
        const std::string staging = pathInFolder(folder.path, StagingPrefix + suffix);
        if (mkdir(staging.c_str(), 0700) != 0) {
            const int error = errno;
            // Named after the first file that goes there: that is what cannot be written.
            for (const File& file : files)
                if (file.folder == f) {
                    fail(file.given, std::strerror(error));
                    break;
                }
            return;
        }
        // Recorded only after mkdir succeeded, so removeStaging passes over folders that were not
        // made.
        folder.staging = staging;
        folder.complete = pathInFolder(folder.path, CompletePrefix + suffix);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        File& file = files[i];
        const std::string name = fs::path(file.target).filename().string();
        // A superseded entry gets a name of its own, with its index, so that its writer cannot
        // overwrite the file of the entry that wins. For paths a, b, a the first goes to
        // ".superseded-0".
        file.staged
            = pathInFolder(folders[file.folder].staging, file.superseded ? ".superseded-" + std::to_string(i) : name);
    }
}

// Also runs after a constructor that returned early, with whatever folders were opened by then.
// The set leaves the live list first, so the exit handler cannot reach it later, and staging is
// removed while the locks are still held.
StagedFiles::~StagedFiles()
{
    forget(this);
    if (!committed)
        removeStaging();
    for (const Folder& folder : folders)
        close(folder.descriptor); // and the lock with it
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

// Works with the folder's lock held, which means that staging found here has no live owner where
// the file system supports locks. Errors are passed over and the result is true; what could not be
// moved or removed stays where it is.
bool StagedFiles::prepareFolder(Folder& folder)
{
    const long self = static_cast<long>(getpid());
    for (const std::string& name : entriesOf(folder.path)) {
        const std::string path = pathInFolder(folder.path, name);
        if (startsWith(name, StagingPrefix) && isFolder(path)) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        } else if (startsWith(name, CompletePrefix) && isFolder(path)) {
            for (const std::string& left : entriesOf(path))
                std::rename(pathInFolder(path, left).c_str(), pathInFolder(folder.path, left).c_str());
            // rmdir removes only an empty folder, so files that could not be moved keep it for
            // another attempt.
            rmdir(path.c_str());
        } else if (const long owner = temporaryOwner(name); owner != 0 && owner != self && processIsGone(owner)) {
            struct stat status { };
            if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
                unlink(path.c_str());
        }
    }
    return true;
}

bool StagedFiles::checkTargets()
{
    for (const File& file : files) {
        if (file.superseded)
            continue;
        struct stat existing { };
        // ENOENT means the name is free. Other errors are reported, because nothing is then known
        // about what is there.
        if (stat(file.target.c_str(), &existing) != 0) {
            if (errno == ENOENT)
                continue;
            return fail(file.given, std::strerror(errno));
        }
        if (S_ISDIR(existing.st_mode))
            return fail(file.given, std::strerror(EISDIR));
        if (!S_ISREG(existing.st_mode))
            return fail(file.given, NotRegularFileReason);
        // Renaming would replace a file the process may not write to.
        if (access(file.target.c_str(), W_OK) != 0)
            return fail(file.given, std::strerror(errno));
    }
    return true;
}

// Succeeds at most once. A failed call is final too, because fail leaves ok() false.
bool StagedFiles::commit(const std::function<void(std::size_t)>& placed)
{
    if (!ok() || committed)
        return false;
    for (const File& file : files) {
        if (file.superseded) {
            // Dropped before the folder gets its complete name; a later run that finishes a
            // complete folder moves everything in it and would put this file among the results.
            unlink(file.staged.c_str());
            continue;
        }
        // The contents, and then the staging folder's entries, are synced before the rename below.
        // Otherwise a power cut could leave a folder marked complete with files that are not.
        if (const int error = syncPath(file.staged); error != 0)
            return fail(file.given, std::strerror(error));
        // The new file takes the mode of the one it replaces; only a courtesy.
        struct stat existing { };
        if (stat(file.target.c_str(), &existing) == 0)
            chmod(file.staged.c_str(), existing.st_mode & 07777);
    }
    for (const Folder& folder : folders)
        if (const int error = syncPath(folder.staging); error != 0)
            return fail(folder.path, std::strerror(error));
    if (!checkTargets())
        return false;

    // The set is decided once every staging folder has its complete name.
    for (std::size_t f = 0; f < folders.size(); ++f) {
        if (std::rename(folders[f].staging.c_str(), folders[f].complete.c_str()) == 0) {
            folders[f].renamed = true;
            continue;
        }
        // Saved now, because the renames that undo the earlier folders may overwrite errno. If the
        // third folder fails, the first two get their staging names back; one that cannot keeps
        // renamed set, so removeStaging still finds it.
        const int error = errno;
        for (std::size_t back = 0; back < f; ++back)
            if (std::rename(folders[back].complete.c_str(), folders[back].staging.c_str()) == 0)
                folders[back].renamed = false;
        return fail(folders[f].path, std::strerror(error));
    }
    // Puts the complete names on the disk before the first old file is replaced.
    for (const Folder& folder : folders)
        fsync(folder.descriptor);
    // Set before any file is placed. If a rename fails or placed ends the program, the files not
    // yet moved survive cleanup.
    committed = true;

    bool allPlaced = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& file = files[i];
        if (file.superseded)
            continue;
        const std::string from = pathInFolder(folders[file.folder].complete, fs::path(file.target).filename().string());
        if (std::rename(from.c_str(), file.target.c_str()) != 0) {
            // What is left stays in the complete folder for the next run.
            if (allPlaced)
                fail(file.given, std::strerror(errno));
            allPlaced = false;
            continue;
        }
        if (placed)
            placed(i);
    }
    for (const Folder& folder : folders) {
        // Fails harmlessly when a file is left inside, so the folder stays for the next run.
        rmdir(folder.complete.c_str());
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
    for (const Folder& folder : folders) {
        if (folder.staging.empty())
            continue;
        std::error_code ignored;
        // renamed tells which of the two names the folder has now; it can be the complete one when
        // commit could not undo a rename.
        fs::remove_all(folder.renamed ? folder.complete : folder.staging, ignored);
    }
}
