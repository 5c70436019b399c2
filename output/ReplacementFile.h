#pragma once
// A file written so that it appears whole or not at all.
//
// The data goes to a new temporary file in the target's folder; commit
// flushes it to the disk and renames it over the target in one step. Until
// then, and whenever anything fails, the target stays as it was and the
// temporary file is removed: a full disk, a file-size limit or a crash never
// leaves half a file under the target's name. A target that is a symbolic
// link is followed, so the file it points to is the one replaced. A target
// that exists but is not a regular file (a FIFO, a device, a socket) is
// refused without being opened: writing there could block or go nowhere.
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

    std::string target;    // the file that is replaced, links followed
    std::string temporary; // "" once renamed or removed
    std::FILE* out = nullptr;
    int failure = 0;
};
