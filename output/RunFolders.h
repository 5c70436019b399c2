#pragma once
// The private folders a run writes its files into before they are put in
// place, and how a later run knows one it may clear.
//
// A run's folder is ".geoweave-staging.<pid>-<n>" (renamed
// ".geoweave-complete.<pid>-<n>" by a set once it is whole), mode 0700, and
// it holds a marker file, ".geoweave-run", written right after the folder is
// made:
//   geoweave run folder
//   program GeoweaveTest
//   pid 4711
//   start 1234567
//   boot 0f3c...
//   pidns 4026531836
//   host 3d1219c7...
// start is the process's start time from /proc/<pid>/stat (clock ticks since
// boot) and boot the system's boot id, so a process id used again by another
// process, or after a restart, is not taken for the maker. pidns is the inode
// of the process's pid namespace (/proc/self/ns/pid): a run in a container
// writing into the same folder names its pid as the container sees it, which
// means nothing here, so only a marker of this namespace can prove its maker
// gone. host is the machine's id (/etc/machine-id): runs of two machines may
// share a folder on a network disk, and a marker of another machine never
// proves its maker gone.
//
// A folder is the leftover of a dead run only when all of it holds: its name
// has one of the two prefixes, it is a real folder (not a link) of this user,
// its marker is a regular file in exactly that form, the program is one of
// ours, it was made on this machine in this pid namespace, and the process it names is gone:
// no such process, another boot, or a process of that id that started at
// another time. Anything else (a
// user's file of a similar name, a folder without a marker, a marker
// naming another program, a live run's folder) is never touched. The names
// alone prove nothing.
#include <string>

namespace RunFolders {

constexpr const char* StagingPrefix = ".geoweave-staging.";
constexpr const char* CompletePrefix = ".geoweave-complete.";
constexpr const char* MarkerName = ".geoweave-run";
constexpr const char* MarkerHeading = "geoweave run folder";

// Makes a new staging folder of this process in the folder parent (an open
// folder descriptor) with its marker. Returns the new folder's descriptor
// and sets name; -1 with errno on failure (nothing is left then).
int make(int parent, std::string& name);

// Removes a folder this process made (by make): its files, its marker,
// itself. folder is its open descriptor, which is closed.
void remove(int parent, const std::string& name, int folder);

// The marker text for this process (what make writes).
std::string markerText();

// Whether the folder name in parent is a dead run's folder by every test
// above.
bool isAbandoned(int parent, const std::string& name);

// Clears what dead runs left in the folder parent: each dead staging folder
// is removed; with finishComplete, each dead complete folder's files are put
// in place (its set was whole, only the renames were cut short) and it is
// removed too. Only a holder of the folder's lock may finish a set.
void clearAbandoned(int parent, bool finishComplete);

// Clears dead staging folders in the folder that holds path (a file name,
// with or without a folder part); a folder that cannot be opened is left.
void clearAbandonedBeside(const std::string& path);

} // namespace RunFolders
