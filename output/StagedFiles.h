#pragma once
// A run's files as one set: written first into a private staging folder
// beside their final places and put in place together once every one of
// them is complete, so a folder holds either the whole old set or the whole
// new one, never a mix.
//
// In every folder that takes a file of the set, a run folder of this
// process (RunFolders.h, with its marker):
//   .geoweave-staging.<pid>-<n>   the files while they are written (mode 0700)
//   .geoweave-complete.<pid>-<n>  the same folder, renamed once every file of
//                                 the set, in every folder, is complete and
//                                 on the disk
// Every step inside a folder works from its open descriptor and no final
// name is ever followed: a symbolic link there is replaced by the new file,
// and what it points to is neither read nor written.
// The steps:
// 1. Lock each folder (flock, exclusive). A folder another live run holds is
//    refused at once: waiting could hang behind a run of hours, and two runs
//    into one folder would overwrite each other's set anyway.
// 2. Under the lock, finish what dead runs left, recognised by their
//    markers alone: a complete folder is put in place (its set was whole,
//    only the renames were cut short), a staging folder is removed (its set
//    never was; ReplacementFile's are staging folders too). Nothing else in
//    the folder is touched, whatever its name.
// 3. Check that every final name can be replaced (a regular file this
//    process may write, a link, or none), then make the staging folders: a
//    folder that cannot take a file is found here, before any work.
// 4. The writers write the staged paths.
// 5. commit: sync the files, check the final names again, rename each
//    staging folder to its complete name (from here the new set is decided),
//    rename each file into place in the set's order, remove the empty
//    folders. A process killed anywhere before the complete rename leaves the
//    old set as it was; killed after it, the next run into the folder puts
//    the rest in place.
// Anything not committed is removed when the object goes, or when the
// program ends through exit() while it lives (a front end that stops from
// inside a callback).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "RunFolders.h"

class StagedFiles {
public:
    // paths: the final path of every file of the set, in the order they are
    // put in place; a name with a folder part goes into that folder (which
    // must exist), one without into the working folder. A final path that is
    // a symbolic link is replaced by the new file, never followed. A
    // path given twice is written once, by its last entry (the earlier ones'
    // staged files are dropped). ok() says whether all of steps 1 to 3
    // succeeded.
    explicit StagedFiles(const std::vector<std::string>& paths);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    bool ok() const { return failure.empty(); }
    // One line for the user: what failed and why, in the system's words;
    // empty while nothing failed.
    const std::string& message() const { return failure; }
    // The path (as given) and the reason of the last failure.
    const std::string& failedPath() const { return failedName; }
    const std::string& reason() const { return failedReason; }

    // Where the writer of paths[i] writes its file.
    const std::string& stagedPath(std::size_t i) const { return files[i].staged; }

    // Puts the set in place (step 5). placed(i) hears each path's index once
    // its file is in place, in order. False with message() when a file could
    // not be synced or a final name can no longer be replaced (nothing has
    // moved then), or when a rename failed (the rest are still put in place).
    bool commit(const std::function<void(std::size_t)>& placed = {});

    // The reason a file that exists and is not a regular file is refused.
    static constexpr const char* NotRegularFileReason = "not a regular file";
    static constexpr const char* StagingPrefix = RunFolders::StagingPrefix;
    static constexpr const char* CompletePrefix = RunFolders::CompletePrefix;

private:
    struct Folder {
        std::string path;       // as it is opened ("." for the working folder)
        int descriptor = -1;    // holds the lock
        std::string staging;    // its staging folder's name in it, "" before it is made
        std::string complete;   // its complete folder's name
        int stagingFolder = -1; // the staging folder, open, whatever its name
        bool renamed = false;   // staging is now complete
    };
    struct File {
        std::string given;     // the path as given, for messages
        std::string name;      // the final name within its folder
        std::string staged;    // where its writer writes
        std::string inStaging; // its name within the staging folder
        std::size_t folder = 0;
        bool superseded = false; // a later entry names the same file
    };

    bool lockFolders();
    bool checkTargets();
    bool fail(const std::string& path, const std::string& why);
    void removeStaging();
    // The exit() handler: removes the staging of every set still alive.
    static void removeAbandoned();

    std::vector<Folder> folders;
    std::vector<File> files;
    std::string failure;
    std::string failedName;
    std::string failedReason;
    bool committed = false;
};
