// A run's files as one set: the lock, the clearing of what dead runs left,
// the checks before any work, and the put-in-place step.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StagedFiles.h"
#include "render/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that no process has: a child that has been reaped.
long deadProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return static_cast<long>(child);
}

// The old set of a folder: a.txt and b.txt.
struct OldSet {
    TempFolder folder;
    OldSet()
    {
        put(folder.file("a.txt"), "old a");
        put(folder.file("b.txt"), "old b");
    }
    std::vector<std::string> paths() const { return {folder.file("a.txt"), folder.file("b.txt")}; }
    bool intact() const { return bytesOf(folder.file("a.txt")) == "old a" && bytesOf(folder.file("b.txt")) == "old b"; }
};

TEST(StagedFilesTest, SetAppearsOnlyWhenCommittedAndInOrder)
{
    OldSet old;
    std::vector<std::size_t> placed;
    {
        StagedFiles set(old.paths());
        ASSERT_TRUE(set.ok()) << set.message();
        put(set.stagedPath(0), "new a");
        put(set.stagedPath(1), "new b");
        EXPECT_TRUE(old.intact()) << "nothing moves before commit";
        ASSERT_TRUE(set.commit([&placed](std::size_t i) { placed.push_back(i); })) << set.message();
    }
    EXPECT_EQ(bytesOf(old.folder.file("a.txt")), "new a");
    EXPECT_EQ(bytesOf(old.folder.file("b.txt")), "new b");
    EXPECT_EQ(placed, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(entriesOf(old.folder.path), (std::vector<std::string>{"a.txt", "b.txt"})) << "no staging left";
}

TEST(StagedFilesTest, SetNotCommittedLeavesTheOldSetAndNoStaging)
{
    OldSet old;
    {
        StagedFiles set(old.paths());
        ASSERT_TRUE(set.ok()) << set.message();
        put(set.stagedPath(0), "new a");
    }
    EXPECT_TRUE(old.intact());
    EXPECT_EQ(entriesOf(old.folder.path), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A name given twice (GeoweaveTest's -gall makes the ground map "all.bmp"
// too) is written once, by its last entry.
TEST(StagedFilesTest, NameGivenTwiceKeepsTheLastEntry)
{
    TempFolder folder;
    StagedFiles set({folder.file("all.bmp"), folder.path + "/./all.bmp"});
    ASSERT_TRUE(set.ok()) << set.message();
    put(set.stagedPath(0), "ground");
    put(set.stagedPath(1), "composite");
    ASSERT_TRUE(set.commit()) << set.message();
    EXPECT_EQ(bytesOf(folder.file("all.bmp")), "composite");
    EXPECT_EQ(entriesOf(folder.path), std::vector<std::string>{"all.bmp"});
}

TEST(StagedFilesTest, FolderHeldByALiveSetIsRefusedUntilItGoes)
{
    OldSet old;
    auto first = std::make_unique<StagedFiles>(old.paths());
    ASSERT_TRUE(first->ok()) << first->message();
    const StagedFiles second({old.folder.file("c.txt")});
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.message(), "Output folder \"" + old.folder.path + "\" is in use by another run");
    EXPECT_EQ(entriesOf(old.folder.path).size(), 3u) << "the second made no staging of its own";
    first.reset();
    const StagedFiles third({old.folder.file("c.txt")});
    EXPECT_TRUE(third.ok()) << third.message();
}

struct LeftCase {
    const char* what;
    std::string entry;     // made in the folder before the set
    bool isFolder;         // the entry is a folder holding a.txt = "left a"
    std::string expectedA; // a.txt after the set is made
    bool entryStays;       // the entry is still there afterwards
};

// What a dead run left is finished under the lock: its complete set is put
// in place, its staging and its replacement files' temporaries go. A
// temporary of a live process (pid 1) stays.
TEST(StagedFilesTest, WhatDeadRunsLeftIsClearedOrPutInPlace)
{
    const std::string dead = std::to_string(deadProcess());
    const LeftCase cases[] = {
        {"staging", std::string(StagedFiles::StagingPrefix) + dead + "-0", true, "old a", false},
        {"complete", std::string(StagedFiles::CompletePrefix) + dead + "-0", true, "left a", false},
        {"dead temporary", ".a.txt." + dead + "-3", false, "old a", false},
        {"live temporary", ".a.txt.1-3", false, "old a", true},
        {"hidden file of the user", ".a.txt.old", false, "old a", true},
    };
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.what);
        OldSet old;
        const std::string entry = old.folder.file(c.entry);
        if (c.isFolder) {
            fs::create_directory(entry);
            put(entry + "/a.txt", "left a");
        } else {
            put(entry, "left");
        }
        const StagedFiles set({old.folder.file("c.txt")});
        ASSERT_TRUE(set.ok()) << set.message();
        EXPECT_EQ(bytesOf(old.folder.file("a.txt")), c.expectedA);
        EXPECT_EQ(fs::exists(entry), c.entryStays);
    }
}

struct RefusedCase {
    const char* what;
    std::string name;   // the file of the set that cannot be replaced
    std::string reason; // the end of the message
};

// A file of the set that cannot be replaced is found before any work, and
// found again just before anything is renamed; the old set stays whole.
TEST(StagedFilesTest, FileThatCannotBeReplacedStopsTheWholeSet)
{
    const RefusedCase cases[] = {
        {"folder in the way", "b.txt", "Is a directory"},
        {"FIFO", "b.txt", "not a regular file"},
        {"missing folder", "no-such-folder/b.txt", "No such file or directory"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool atCommit : {false, true}) {
            TempFolder folder;
            put(folder.file("a.txt"), "old a");
            const std::string blocked = folder.file(c.name);
            const auto block = [&] {
                if (std::string(c.what) == "folder in the way")
                    fs::create_directory(blocked);
                else if (std::string(c.what) == "FIFO")
                    mkfifo(blocked.c_str(), 0600);
            };
            if (!atCommit)
                block();
            StagedFiles set({folder.file("a.txt"), blocked});
            if (!atCommit) {
                EXPECT_FALSE(set.ok());
            } else if (set.ok()) {
                put(set.stagedPath(0), "new a");
                put(set.stagedPath(1), "new b");
                block();
                EXPECT_FALSE(set.commit());
            } else {
                continue; // a missing folder is found when the set is made
            }
            EXPECT_EQ(set.message(), "Cannot write \"" + blocked + "\": " + c.reason);
            EXPECT_EQ(bytesOf(folder.file("a.txt")), "old a") << atCommit;
        }
    }
}

} // namespace
