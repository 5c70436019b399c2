// The memory limits of this process (see MemoryLimits.h).
//
// A control group's folder is its hierarchy's mount point followed by the
// group's path from /proc/self/cgroup, less the part of the hierarchy the
// mount shows as its root (a container sees its own group as "/"). Example:
// "4:memory:/app/worker" with the version 1 hierarchy mounted at
// /sys/fs/cgroup/memory from root "/" gives /sys/fs/cgroup/memory/app/worker,
// then /sys/fs/cgroup/memory/app and /sys/fs/cgroup/memory above it.
#include "MemoryLimits.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include <sys/resource.h>

#include "HelperThreads.h"

namespace {

constexpr double Unlimited = std::numeric_limits<double>::infinity();

std::vector<std::string> splitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// The number after "Key:" in a "Key: 123 kB" line, in bytes; -1 when absent.
double kibField(const std::string& text, const std::string& key)
{
    for (const std::string& line : splitOn(text, '\n'))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtod(line.c_str() + key.size(), nullptr) * 1024.0;
    return -1.0;
}

// A whole-number file such as memory.current; "max" and anything else that is
// not a number give infinity.
double numberIn(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? Unlimited : value;
}

struct Hierarchy {
    std::string limitFile;
    std::string usageFile;
    std::string mountPoint; // "" when the hierarchy is not mounted
    std::string mountRoot;  // the hierarchy's folder the mount shows
    std::string groupPath;  // "" when the process is in no group of it
};

// Fills mountPoint and mountRoot from the first mount of the hierarchy: the
// version 2 one, or the version 1 one whose options name the memory
// controller. A line reads "id parent dev root mountpoint options ... - type
// source superoptions".
void findMount(const std::string& mountinfo, bool version2, Hierarchy& hierarchy)
{
    for (const std::string& line : splitOn(mountinfo, '\n')) {
        const std::vector<std::string> fields = splitOn(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4)
            continue;
        const std::string& type = dash[1];
        if (version2 ? type != "cgroup2" : type != "cgroup")
            continue;
        if (!version2) {
            const std::vector<std::string> options = splitOn(dash[3], ',');
            if (std::find(options.begin(), options.end(), "memory") == options.end())
                continue;
        }
        hierarchy.mountRoot = fields[3];
        hierarchy.mountPoint = fields[4];
        return;
    }
}

// The group folders from the process's own up to the hierarchy's mount point.
std::vector<std::string> groupFolders(const Hierarchy& hierarchy)
{
    std::string relative = hierarchy.groupPath;
    const std::string& root = hierarchy.mountRoot;
    if (root != "/") {
        const bool inside = relative.compare(0, root.size(), root) == 0
            && (relative.size() == root.size() || relative[root.size()] == '/');
        relative = inside ? relative.substr(root.size()) : std::string();
    }
    std::vector<std::string> folders;
    while (!relative.empty() && relative != "/") {
        folders.push_back(hierarchy.mountPoint + relative);
        relative.erase(relative.rfind('/'));
    }
    folders.push_back(hierarchy.mountPoint);
    return folders;
}

double groupRoom(const MemorySources& sources, const Hierarchy& hierarchy)
{
    double room = Unlimited;
    if (hierarchy.mountPoint.empty() || hierarchy.groupPath.empty())
        return room;
    for (const std::string& folder : groupFolders(hierarchy)) {
        const std::string limitText = sources.readText(folder + "/" + hierarchy.limitFile);
        if (limitText.empty())
            continue;
        const double limit = numberIn(limitText);
        const std::string usageText = sources.readText(folder + "/" + hierarchy.usageFile);
        const double usage = usageText.empty() ? 0.0 : numberIn(usageText);
        if (limit != Unlimited && usage != Unlimited)
            room = std::min(room, limit - usage);
    }
    return room;
}

} // namespace

double availableMemoryFrom(const MemorySources& sources)
{
    double available = Unlimited;
    const double memAvailable = kibField(sources.readText("/proc/meminfo"), "MemAvailable:");
    if (memAvailable >= 0.0)
        available = memAvailable;

    Hierarchy version1{"memory.limit_in_bytes", "memory.usage_in_bytes", "", "", ""};
    Hierarchy version2{"memory.max", "memory.current", "", "", ""};
    // Lines "id:controllers:path"; version 2 has id 0 and no controllers.
    for (const std::string& line : splitOn(sources.readText("/proc/self/cgroup"), '\n')) {
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        const std::vector<std::string> names = splitOn(controllers, ',');
        if (controllers.empty() && line.compare(0, first, "0") == 0)
            version2.groupPath = path;
        else if (std::find(names.begin(), names.end(), "memory") != names.end())
            version1.groupPath = path;
    }
    const std::string mountinfo = sources.readText("/proc/self/mountinfo");
    findMount(mountinfo, false, version1);
    findMount(mountinfo, true, version2);
    available = std::min({available, groupRoom(sources, version1), groupRoom(sources, version2)});

    if (sources.addressSpaceLimit != Unlimited) {
        const double mapped = kibField(sources.readText("/proc/self/status"), "VmSize:");
        available = std::min(available, sources.addressSpaceLimit - std::max(mapped, 0.0) - sources.threadStacks);
    }
    return std::max(available, 0.0);
}

MemorySources systemMemorySources(int helperThreads)
{
    MemorySources sources;
    sources.readText = [](const std::string& path) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    rlimit limit{};
    sources.addressSpaceLimit = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        ? static_cast<double>(limit.rlim_cur)
        : Unlimited;
    sources.threadStacks = static_cast<double>(std::max(helperThreads, 0)) * helperThreadBytes();
    return sources;
}
