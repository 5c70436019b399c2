// A run's files as one set: the lock, the clearing of what dead runs left,
// the checks before any work, and the put-in-place step.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RunFolders.h"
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

// A marker as RunFolders writes it, with one of its lines changed: the key
// ("program ", "pid ", "start ", "boot ", "pidns ", "host ") and the new value.
std::string markerWith(const std::string& key, const std::string& value, std::string text = RunFolders::markerText())
{
    const std::size_t at = text.find("\n" + key);
    const std::size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, key + value);
}

// This process's marker without the line of key.
std::string markerWithout(const std::string& key)
{
    std::string text = RunFolders::markerText();
    const std::size_t at = text.find("\n" + key);
    return text.erase(at + 1, text.find('\n', at + 1) - at);
}

// The fields of the running process's own marker.
std::string ownField(const std::string& key)
{
    const std::string text = RunFolders::markerText();
    const std::size_t at = text.find("\n" + key) + 1 + key.size();
    return text.substr(at, text.find('\n', at) - at);
}

struct LeftCase {
    const char* what;
    std::string entry;  // made in the folder before the set
    std::string marker; // a folder with a.txt = "left a" and this marker; "-" a folder without
                        // one; "" a plain file
    bool cleared;       // gone afterwards (a complete folder's a.txt put in place)
};

// What a dead run left is finished under the lock: its complete set is put
// in place, its staging goes. It is known by its marker alone, never by a
// name: a user's hidden files stay whatever they are called, and so does a
// folder whose marker names another program or a live process.
TEST(StagedFilesTest, OnlyWhatDeadRunsLeftIsClearedOrPutInPlace)
{
    const std::string dead = std::to_string(deadProcess());
    const std::string self = std::to_string(static_cast<long>(getpid()));
    const std::string staging = StagedFiles::StagingPrefix;
    const std::string deadMarker = markerWith("pid ", dead);
    const LeftCase cases[] = {
        {"dead staging", staging + dead + "-0", deadMarker, true},
        {"dead complete", StagedFiles::CompletePrefix + dead + "-0", deadMarker, true},
        {"another process of the same id", staging + self + "-9", markerWith("start ", "1"), true},
        {"made before the last boot", staging + self + "-9", markerWith("boot ", "0-0-0"), true},
        {"live run", staging + self + "-9", RunFolders::markerText(), false},
        // A container's run says pid 1, whose start time here is another.
        {"run of another pid namespace", staging + "1-0", markerWith("pidns ", "1", markerWith("pid ", "1")), false},
        {"dead pid of another pid namespace", staging + dead + "-0", markerWith("pidns ", "1", deadMarker), false},
        {"namespace unknown", staging + dead + "-0", markerWith("pidns ", "unknown", deadMarker), false},
        {"marker without a namespace", staging + dead + "-0", markerWith("pid ", dead, markerWithout("pidns ")), false},
        // A run of another machine on a shared network folder.
        {"dead pid of another machine", staging + dead + "-0", markerWith("host ", "0123456789abcdef", deadMarker),
            false},
        {"another machine, another boot", staging + dead + "-0",
            markerWith("host ", "0123456789abcdef", markerWith("boot ", "0-0-0", deadMarker)), false},
        {"no marker", staging + dead + "-0", "-", false},
        {"another program", staging + dead + "-0", markerWith("program ", "vim"), false},
        {"another process's name", staging + self + "-0", deadMarker, false},
        {"marker with more lines", staging + dead + "-0", deadMarker + "x\n", false},
        {"user folder", ".geoweave-staging.mine", "-", false},
        {"user file", ".geoweave-staging.mine", "", false},
        {"complete folder of a user", StagedFiles::CompletePrefix + dead + "-0", "-", false},
        {"replacement name of a dead process", ".a.txt." + dead + "-3", "", false},
        {"notes", ".notes.2019-07", "", false},
        {"backup", ".backup.12345-1", "", false},
        {"thesis", ".thesis.tex.4000-2", "", false},
        {"photo", ".my.photo.2000-12", "", false},
        {"ground", ".ground.png.99999-0", "", false},
        {"history", ".bash_history.1999-1", "", false},
    };
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.what);
        OldSet old;
        const std::string entry = old.folder.file(c.entry);
        if (c.marker.empty()) {
            put(entry, "left");
        } else {
            fs::create_directory(entry);
            put(entry + "/a.txt", "left a");
            if (c.marker != "-")
                put(entry + "/" + RunFolders::MarkerName, c.marker);
        }
        const StagedFiles set({old.folder.file("c.txt")});
        ASSERT_TRUE(set.ok()) << set.message();
        const bool completeSet = c.cleared && c.entry.rfind(StagedFiles::CompletePrefix, 0) == 0;
        EXPECT_EQ(bytesOf(old.folder.file("a.txt")), completeSet ? "left a" : "old a");
        EXPECT_EQ(fs::exists(fs::symlink_status(entry)), !c.cleared);
        if (!c.cleared && !c.marker.empty()) {
            EXPECT_EQ(bytesOf(entry + "/a.txt"), "left a");
        }
    }
}

// A run killed while a bitmap of its set was being written leaves the
// bitmap's own staging folder inside the set's; both go.
TEST(StagedFilesTest, DeadStagingGoesWithTheStagingInsideIt)
{
    OldSet old;
    const std::string dead = std::to_string(deadProcess());
    const std::string outer = old.folder.file(StagedFiles::StagingPrefix + dead + "-0");
    const std::string inner = outer + "/" + StagedFiles::StagingPrefix + dead + "-1";
    fs::create_directories(inner);
    for (const std::string& folder : {outer, inner})
        put(folder + "/" + RunFolders::MarkerName, markerWith("pid ", dead));
    put(inner + "/grnd.bmp", "half a map");
    const StagedFiles set({old.folder.file("c.txt")});
    ASSERT_TRUE(set.ok()) << set.message();
    EXPECT_FALSE(fs::exists(outer));
    EXPECT_EQ(entriesOf(old.folder.path).size(), 3u) << "the old pair and the new staging";
}

// A link with a run folder's name is not followed into the folder it
// points to, however convincing the marker there.
TEST(StagedFilesTest, LinkWithARunFolderNameIsLeftAlone)
{
    OldSet old;
    TempFolder elsewhere;
    const std::string dead = std::to_string(deadProcess());
    put(elsewhere.file("a.txt"), "precious");
    put(elsewhere.file(RunFolders::MarkerName), markerWith("pid ", dead));
    for (const char* prefix : {StagedFiles::StagingPrefix, StagedFiles::CompletePrefix})
        fs::create_directory_symlink(elsewhere.path, old.folder.file(prefix + dead + "-0"));
    const StagedFiles set({old.folder.file("c.txt")});
    ASSERT_TRUE(set.ok()) << set.message();
    EXPECT_TRUE(old.intact());
    EXPECT_EQ(bytesOf(elsewhere.file("a.txt")), "precious");
    EXPECT_TRUE(fs::exists(elsewhere.file(RunFolders::MarkerName)));
    EXPECT_EQ(entriesOf(old.folder.path).size(), 5u) << "the two links, the old pair and the staging";
}

// The staging folder of a live set carries the marker of this process,
// which no one takes for a dead run's.
TEST(StagedFilesTest, StagingCarriesTheMarkerOfItsProcess)
{
    OldSet old;
    const StagedFiles set(old.paths());
    ASSERT_TRUE(set.ok()) << set.message();
    const std::string staging = fs::path(set.stagedPath(0)).parent_path().string();
    EXPECT_EQ(bytesOf(staging + "/" + RunFolders::MarkerName), RunFolders::markerText());
    EXPECT_NE(ownField("start "), "0") << "the start time is read";
    const int folder = open(old.folder.path.c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_FALSE(RunFolders::isAbandoned(folder, fs::path(staging).filename().string()));
    close(folder);
}

// A staging folder swapped for a link while the files are written is found
// before anything moves; neither the link nor what it points to is used.
TEST(StagedFilesTest, StagingSwappedForALinkStopsTheSet)
{
    OldSet old;
    TempFolder elsewhere;
    put(elsewhere.file("a.txt"), "planted");
    StagedFiles set(old.paths());
    ASSERT_TRUE(set.ok()) << set.message();
    put(set.stagedPath(0), "new a");
    put(set.stagedPath(1), "new b");
    const fs::path staging = fs::path(set.stagedPath(0)).parent_path();
    fs::rename(staging, old.folder.file("moved"));
    fs::create_directory_symlink(elsewhere.path, staging);
    EXPECT_FALSE(set.commit());
    EXPECT_TRUE(old.intact());
    EXPECT_TRUE(fs::is_symlink(staging));
    EXPECT_EQ(entriesOf(elsewhere.path), std::vector<std::string>{"a.txt"});
}

struct LinkCase {
    const char* what;
    std::string target; // what the final name a.txt points to; "<folder>" a folder outside
};

// A final name that is a link is replaced by the new file; the link's
// target, inside the folder or out of it, keeps its bytes.
TEST(StagedFilesTest, LinkAtAFinalNameIsReplacedNeverFollowed)
{
    TempFolder elsewhere;
    put(elsewhere.file("precious.txt"), "precious");
    const LinkCase cases[] = {
        {"file outside", elsewhere.file("precious.txt")},
        {"relative", "../" + fs::path(elsewhere.path).filename().string() + "/precious.txt"},
        {"dangling", elsewhere.file("missing.txt")},
        {"folder", "<folder>"},
        {"device", "/dev/full"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        OldSet old;
        fs::remove(old.folder.file("a.txt"));
        if (c.target == "<folder>")
            fs::create_directory_symlink(elsewhere.path, old.folder.file("a.txt"));
        else
            fs::create_symlink(c.target, old.folder.file("a.txt"));
        StagedFiles set(old.paths());
        ASSERT_TRUE(set.ok()) << set.message();
        put(set.stagedPath(0), "new a");
        put(set.stagedPath(1), "new b");
        ASSERT_TRUE(set.commit()) << set.message();
        EXPECT_FALSE(fs::is_symlink(old.folder.file("a.txt")));
        EXPECT_EQ(bytesOf(old.folder.file("a.txt")), "new a");
        EXPECT_EQ(bytesOf(elsewhere.file("precious.txt")), "precious");
        EXPECT_FALSE(fs::exists(elsewhere.file("missing.txt")));
        EXPECT_EQ(entriesOf(elsewhere.path), std::vector<std::string>{"precious.txt"});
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
