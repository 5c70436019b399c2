#pragma once
// A file written so that it appears whole or not at all.
//
// The data goes to a new file in a private staging folder of this run
// beside the target (RunFolders.h); commit flushes it to the disk and
// renames it over the target in one step. Until then, and whenever anything
// fails, the target stays as it was and the staging folder is removed: a
// full disk, a file-size limit or a crash never leaves half a file under the
// target's name. A target that is a symbolic link is never followed: the
// rename replaces the link itself, and the file it points to is neither
// read nor written. A target that exists but is not a regular file or a
// link (a FIFO, a device, a socket) is refused without being opened:
// writing there could block or go nowhere.
#include <cstdio>
#include <string>

class ReplacementFile {
public:
    // The error of a target that exists and is not a regular file; errors
    // from the system are positive errno values.
    static constexpr int NotRegularFile = -1;

    // Checks the target and creates the temporary file; stream() is null and
    // error() says why when either fails.
    explicit ReplacementFile(const char* targetName);
    ~ReplacementFile(); // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    std::FILE* stream() const { return out; }
    // The temporary file's name, for a writer that opens files by name (it
    // opens, writes and closes it before commit); "" when there is none.
    const std::string& temporaryName() const { return temporary; }
    // Flushes, syncs and closes the stream, then puts the file in the
    // target's place. False (target unchanged) when any of it fails.
    bool commit();
    // errno of the failure, NotRegularFile, or 0 when none is known.
    int error() const { return failure; }

private:
    void discard();

    std::string targetName;  // the target's name within its folder
    std::string stagingName; // the staging folder's name within the target's folder
    std::string stagedName;  // the file's name within the staging folder
    std::string temporary;   // its path; "" once renamed or removed
    int folder = -1;         // the target's folder
    int staging = -1;        // the staging folder
    std::FILE* out = nullptr;
    int failure = 0;
};
