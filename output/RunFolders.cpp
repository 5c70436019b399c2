// Run folders and their markers (see RunFolders.h). Every step works from an
// open folder descriptor and never follows a link: a name in the folder
// that is a link, or that is swapped for one while we look, is left alone.
#include "RunFolders.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t LongestMarker = 512; // bytes; ours are about 100

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool allDigits(const std::string& text)
{
    if (text.empty() || text.size() > 19)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The one line of a small system file, without its newline; "" when it
// cannot be read.
std::string firstLineOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Field 22 of /proc/<pid>/stat, the start time in clock ticks since boot;
// "" when the process is gone or its file cannot be read. The fields are
// counted after the last ")", since the program's name may hold spaces.
std::string startTimeOf(const std::string& pid)
{
    const std::string stat = firstLineOf("/proc/" + pid + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return {};
    return allDigits(field) ? field : std::string();
}

std::string bootId()
{
    return firstLineOf("/proc/sys/kernel/random/boot_id");
}

// The machine's id, "" when it has none: runs of two machines may share a
// folder on a network disk, and neither can see the other's processes or
// boots (every host's first pid namespace has the same inode).
std::string machineId()
{
    std::string id = firstLineOf("/etc/machine-id");
    return id.empty() ? firstLineOf("/var/lib/dbus/machine-id") : id;
}

// The inode of this process's pid namespace ("pid:[4026531836]" names it);
// "" when it cannot be read. A process id means something only within its
// namespace: a run in a container says pid 1 however it is seen outside.
std::string pidNamespace()
{
    struct stat status { };
    if (stat("/proc/self/ns/pid", &status) != 0)
        return {};
    return std::to_string(static_cast<unsigned long long>(status.st_ino));
}

// The programs of this project, and whatever this one is called (a test).
bool isOurProgram(const std::string& name)
{
    return name == "geoweave" || name == "GeoweaveTest" || name == "Terravox" || name == program_invocation_short_name;
}

std::vector<std::string> namesIn(int folder)
{
    std::vector<std::string> names;
    // A descriptor of its own, so the caller's keeps its place and stays open.
    const int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return names;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        close(copy);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool isRegularFile(int folder, const std::string& name)
{
    struct stat status { };
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// The fields of a marker, or false when the text is not one in every line.
struct Marker {
    std::string program;
    std::string pid;
    std::string start;
    std::string boot;
    std::string pidNamespace;
    std::string host;
};

bool readMarker(const std::string& text, Marker& marker)
{
    std::istringstream lines(text);
    std::string line;
    const auto field = [&](const char* key, std::string& value) {
        if (!std::getline(lines, line) || !startsWith(line, key))
            return false;
        value = line.substr(std::strlen(key));
        return !value.empty();
    };
    if (!std::getline(lines, line) || line != RunFolders::MarkerHeading)
        return false;
    if (!field("program ", marker.program) || !field("pid ", marker.pid) || !field("start ", marker.start)
        || !field("boot ", marker.boot) || !field("pidns ", marker.pidNamespace) || !field("host ", marker.host))
        return false;
    if (std::getline(lines, line))
        return false; // more than a marker holds
    return allDigits(marker.pid) && std::strtoll(marker.pid.c_str(), nullptr, 10) > 0 && allDigits(marker.start)
        && (allDigits(marker.pidNamespace) || marker.pidNamespace == "unknown");
}

// "<prefix><pid>-<n>" with the marker's pid.
bool nameMatches(const std::string& name, const std::string& pid)
{
    for (const char* prefix : {RunFolders::StagingPrefix, RunFolders::CompletePrefix}) {
        if (!startsWith(name, prefix))
            continue;
        const std::string rest = name.substr(std::strlen(prefix));
        const std::size_t dash = rest.find('-');
        return dash != std::string::npos && rest.substr(0, dash) == pid && allDigits(rest.substr(dash + 1));
    }
    return false;
}

bool processIsGone(const Marker& marker)
{
    // A run of another machine: nothing here says whether it still runs.
    const std::string host = machineId();
    if (marker.host != (host.empty() ? "unknown" : host))
        return false;
    // A process of another namespace (or of one unknown) cannot be looked
    // up from here: its id may be any live process's, or none.
    const std::string ownNamespace = pidNamespace();
    if (ownNamespace.empty() || marker.pidNamespace != ownNamespace)
        return false;
    const std::string boot = bootId();
    if (!boot.empty() && marker.boot != "unknown" && marker.boot != boot)
        return true; // made before the system last started
    const auto pid = static_cast<pid_t>(std::strtoll(marker.pid.c_str(), nullptr, 10));
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    // A process of that id lives (or may: EPERM); it is the maker unless it
    // started at another time. Without a readable start time it counts as
    // the maker.
    const std::string start = startTimeOf(marker.pid);
    return !start.empty() && marker.start != "0" && start != marker.start;
}

// The open descriptor of name in parent when it is a dead run's folder, -1
// otherwise.
int openAbandoned(int parent, const std::string& name)
{
    if (!startsWith(name, RunFolders::StagingPrefix) && !startsWith(name, RunFolders::CompletePrefix))
        return -1;
    const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat status { };
    bool dead = fstat(folder, &status) == 0 && status.st_uid == geteuid();
    if (dead) {
        dead = false;
        const int file = openat(folder, RunFolders::MarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat markerStatus { };
        if (file >= 0 && fstat(file, &markerStatus) == 0 && S_ISREG(markerStatus.st_mode)
            && static_cast<std::size_t>(markerStatus.st_size) <= LongestMarker) {
            char text[LongestMarker + 1];
            const ssize_t got = read(file, text, LongestMarker + 1);
            Marker marker;
            dead = got > 0 && static_cast<std::size_t>(got) <= LongestMarker
                && readMarker(std::string(text, static_cast<std::size_t>(got)), marker) && isOurProgram(marker.program)
                && nameMatches(name, marker.pid) && processIsGone(marker);
        }
        if (file >= 0)
            close(file);
    }
    if (!dead) {
        close(folder);
        return -1;
    }
    return folder;
}

// Empties a run folder: its files, the folders inside it (a replacement
// file's staging folder within a set's, when a bitmap is written there), and
// its marker last, only once all else is gone, so a folder that cannot be
// emptied is still known for what it is. Whether it is empty.
bool removeInside(int folder, int depth)
{
    bool emptied = true;
    for (const std::string& entry : namesIn(folder)) {
        if (entry == RunFolders::MarkerName)
            continue;
        struct stat status { };
        if (fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(status.st_mode)) {
            emptied = unlinkat(folder, entry.c_str(), 0) == 0 && emptied;
            continue;
        }
        const int inner
            = depth < 4 ? openat(folder, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        const bool innerEmptied = inner >= 0 && removeInside(inner, depth + 1);
        if (inner >= 0)
            close(inner);
        emptied = innerEmptied && unlinkat(folder, entry.c_str(), AT_REMOVEDIR) == 0 && emptied;
    }
    if (emptied)
        unlinkat(folder, RunFolders::MarkerName, 0);
    return emptied;
}

} // namespace

namespace RunFolders {

std::string markerText()
{
    const std::string pid = std::to_string(static_cast<long>(getpid()));
    std::string start = startTimeOf("self");
    std::string boot = bootId();
    std::string space = pidNamespace();
    std::string host = machineId();
    return std::string(MarkerHeading) + "\nprogram " + program_invocation_short_name + "\npid " + pid + "\nstart "
        + (start.empty() ? "0" : start) + "\nboot " + (boot.empty() ? "unknown" : boot) + "\npidns "
        + (space.empty() ? "unknown" : space) + "\nhost " + (host.empty() ? "unknown" : host) + "\n";
}

int make(int parent, std::string& name)
{
    static std::atomic<unsigned> made{0};
    const std::string pid = std::to_string(static_cast<long>(getpid()));
    for (int tries = 0; tries < 100; ++tries) {
        name = StagingPrefix + pid + "-" + std::to_string(made++);
        if (mkdirat(parent, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            const int error = errno;
            unlinkat(parent, name.c_str(), AT_REMOVEDIR);
            errno = error;
            return -1;
        }
        const std::string text = markerText();
        const int file = openat(folder, MarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool written = file >= 0;
        errno = 0;
        // A short write (a file-size limit, a nearly full disk) is tried on
        // until the system names its reason.
        for (std::size_t done = 0; written && done < text.size();) {
            const ssize_t wrote = write(file, text.data() + done, text.size() - done);
            if (wrote <= 0)
                written = false;
            else
                done += static_cast<std::size_t>(wrote);
        }
        const int error = errno;
        if (file >= 0 && close(file) != 0 && written) {
            remove(parent, name, folder);
            return -1;
        }
        if (!written) {
            remove(parent, name, folder);
            errno = error != 0 ? error : EIO;
            return -1;
        }
        return folder;
    }
    errno = EEXIST;
    return -1;
}

void remove(int parent, const std::string& name, int folder)
{
    const int error = errno;
    removeInside(folder, 0);
    close(folder);
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    errno = error;
}

bool isAbandoned(int parent, const std::string& name)
{
    const int folder = openAbandoned(parent, name);
    if (folder < 0)
        return false;
    close(folder);
    return true;
}

void clearAbandoned(int parent, bool finishComplete)
{
    for (const std::string& name : namesIn(parent)) {
        const bool complete = startsWith(name, CompletePrefix);
        if (complete && !finishComplete)
            continue;
        const int folder = openAbandoned(parent, name);
        if (folder < 0)
            continue;
        if (complete)
            for (const std::string& entry : namesIn(folder))
                if (entry != MarkerName && isRegularFile(folder, entry))
                    renameat(folder, entry.c_str(), parent, entry.c_str());
        remove(parent, name, folder);
    }
}

void clearAbandonedBeside(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folderPath
        = slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
    const int parent = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    clearAbandoned(parent, false);
    close(parent);
}

} // namespace RunFolders
