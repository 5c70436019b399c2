// geoweave's files are one set, run black-box: whatever stops a run (a full
// disk, a file-size limit, a file it may not replace, another run in the
// folder, a kill), the folder holds the old set or the new one, never a mix,
// and every failure is one line on standard error with status 1.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AddressSpaceLimit.h"
#include "cli/CommandRunner.h"
#include "console/ConsoleRunner.h"

namespace {

namespace fs = std::filesystem;

const std::string Program = GEOWEAVE_COMMAND_BINARY;

// How the child runs, besides its folder and arguments.
struct Conditions {
    // Full: /dev/full; BrokenPipe: a pipe whose reader is gone; Descriptor:
    // the descriptor below (a pipe to a reader of the test's).
    enum class Output { Captured, Closed, Full, BrokenPipe, Descriptor };
    Output output = Output::Captured;
    rlim_t fileSize = RLIM_INFINITY;     // RLIMIT_FSIZE in bytes
    rlim_t addressSpace = RLIM_INFINITY; // RLIMIT_AS in bytes
    bool asNobody = false;               // run as user and group 65534
    int descriptor = -1;                 // standard output with Output::Descriptor
};

struct Finished {
    std::string out;
    std::string err;
    int status = -1; // exit status; -1 when a signal ended it
    int signal = 0;
};

pid_t start(
    const std::vector<std::string>& args, const fs::path& folder, const Conditions& conditions, const fs::path& streams)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int err = open((streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    switch (conditions.output) {
    case Conditions::Output::Captured:
        dup2(open((streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        break;
    case Conditions::Output::Closed:
        close(1);
        break;
    case Conditions::Output::Full:
        dup2(open("/dev/full", O_WRONLY), 1);
        break;
    case Conditions::Output::BrokenPipe: {
        int ends[2];
        if (pipe(ends) != 0)
            _exit(125);
        close(ends[0]);
        dup2(ends[1], 1);
        break;
    }
    case Conditions::Output::Descriptor:
        dup2(conditions.descriptor, 1);
        break;
    }
    // As a shell starts it: a test runner may ignore SIGPIPE, which exec keeps.
    std::signal(SIGPIPE, SIG_DFL);
    const rlimit fileSize{conditions.fileSize, conditions.fileSize};
    const rlimit addressSpace{conditions.addressSpace, conditions.addressSpace};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0 || setrlimit(RLIMIT_AS, &addressSpace) != 0)
        _exit(125);
    if (conditions.asNobody && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(125);
    if (chdir(folder.c_str()) != 0)
        _exit(126);
    std::vector<std::string> copies = args;
    std::string name = Program;
    std::vector<char*> argv{name.data()};
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(Program.c_str(), argv.data());
    _exit(127);
}

Finished finish(pid_t pid, const fs::path& streams)
{
    int status = 0;
    waitpid(pid, &status, 0);
    Finished done;
    done.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    done.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    done.out = fs::exists(streams / "out") ? readFile(streams / "out") : "";
    done.err = readFile(streams / "err");
    return done;
}

Finished run(const std::vector<std::string>& args, const fs::path& folder, const Conditions& conditions = {})
{
    ScratchFolder streams;
    return finish(start(args, folder, conditions, streams.path()), streams.path());
}

// Every entry of a folder with its bytes; hidden entries included.
std::map<std::string, std::string> contentsOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : "<folder>";
    return files;
}

std::vector<std::string> oldSetArgs()
{
    return {"--width", "32", "--turns", "2", "--seed", "1", "--out", "out", "--quiet"};
}

// A run that writes far more than the old set: width 256.
std::vector<std::string> largeRunArgs()
{
    return {"--width", "256", "--turns", "2", "--seed", "5", "--out", "out", "--quiet"};
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct FaultCase {
    const char* what;
    Conditions conditions;
    std::string error; // the end of standard error
};

class FailedRunTest : public ::testing::TestWithParam<FaultCase> { };

// A run that cannot write its files ends with one line naming the file and
// the system's reason, status 1, and the old set exactly as it was.
TEST_P(FailedRunTest, LeavesTheOldSetAsItWas)
{
    ScratchFolder folder;
    ASSERT_EQ(run(oldSetArgs(), folder.path()).status, 0);
    const fs::path out = folder.path() / "out";
    Conditions conditions = GetParam().conditions;
    if (conditions.asNobody) {
        if (geteuid() != 0) {
            // Without root the old files are made read-only instead.
            conditions.asNobody = false;
            fs::permissions(out / "ground.png", fs::perms::owner_write, fs::perm_options::remove);
        } else {
            // The folder is the user's, the old files stay root's.
            fs::permissions(folder.path(), fs::perms::all);
            fs::permissions(out, fs::perms::all);
        }
    }
    const auto before = contentsOf(out);
    const Finished done = run(largeRunArgs(), folder.path(), conditions);
    EXPECT_EQ(done.signal, 0);
    EXPECT_EQ(done.status, 1);
    EXPECT_TRUE(endsWith(done.err, GetParam().error)) << done.err;
    EXPECT_EQ(done.err.find('\n'), done.err.size() - 1) << "one line: " << done.err;
    EXPECT_EQ(contentsOf(out), before);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedRunTest,
    ::testing::Values(
        // The composite (over 100 kB) does not fit; SIGXFSZ must not kill the run.
        FaultCase{"file-size limit", {Conditions::Output::Captured, 100000}, "\": File too large\n"},
        // Found before any work, by the check of the old files.
        FaultCase{"old file it may not replace", {Conditions::Output::Captured, RLIM_INFINITY, RLIM_INFINITY, true},
            "Cannot write \"out/ground.png\": Permission denied\n"}),
    NamedBy([](const FaultCase& c) { return c.what; }));

// A real full disk: a tmpfs of 1.5 MiB holds the old set (0.6 MB, most of it
// the page's script) but not the new one (1.9 MB). Mounting needs
// privileges; the test skips without them.
TEST(FullDiskTest, LeavesTheOldSetAndNamesTheReason)
{
    ScratchFolder folder;
    const fs::path out = folder.path() / "out";
    fs::create_directory(out);
    if (mount("tmpfs", out.c_str(), "tmpfs", 0, "size=1536k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const struct Unmount {
        const fs::path& at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{out};
    ASSERT_EQ(run(oldSetArgs(), folder.path()).status, 0);
    const auto before = contentsOf(out);
    const Finished done = run(largeRunArgs(), folder.path());
    EXPECT_EQ(done.status, 1);
    EXPECT_TRUE(endsWith(done.err, "\": No space left on device\n")) << done.err;
    EXPECT_EQ(contentsOf(out), before);
}

// Whether a run folder holds its marker, written (not merely created).
bool hasMarker(const fs::path& folder)
{
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(folder / ".geoweave-run", missing);
    return !missing && size > 0;
}

// Waits until the run has made its staging folder and its marker, so that
// it holds the lock and is past the checks; false after ten seconds.
bool stagingAppears(const fs::path& out)
{
    for (int tries = 0; tries < 1000; ++tries) {
        if (fs::exists(out))
            for (const auto& entry : fs::directory_iterator(out))
                if (entry.path().filename().string().rfind(".geoweave-staging.", 0) == 0 && hasMarker(entry.path()))
                    return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A second run into a folder a live run holds is refused at once; the first
// finishes with its whole set.
TEST(ConcurrentRunTest, SecondRunIntoTheFolderIsRefused)
{
    ScratchFolder folder;
    ScratchFolder streams;
    const std::vector<std::string> first
        = {"--width", "512", "--turns", "4", "--seed", "3", "--out", "out", "--quiet", "--formats", "json"};
    const pid_t pid = start(first, folder.path(), {}, streams.path());
    ASSERT_TRUE(stagingAppears(folder.path() / "out"));
    const Finished second = run(oldSetArgs(), folder.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "geoweave: Output folder \"out\" is in use by another run\n");
    EXPECT_EQ(finish(pid, streams.path()).status, 0);
    const auto files = contentsOf(folder.path() / "out");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files.at("planet.json").find("\"seed\": 3"), std::string::npos);
}

// A run killed while it works leaves the old set; the next run clears what
// it left and writes its own set.
TEST(KilledRunTest, OldSetStaysAndTheNextRunClearsTheStaging)
{
    ScratchFolder folder;
    ASSERT_EQ(run(oldSetArgs(), folder.path()).status, 0);
    const fs::path out = folder.path() / "out";
    const auto before = contentsOf(out);
    ScratchFolder streams;
    const pid_t pid = start(largeRunArgs(), folder.path(), {}, streams.path());
    ASSERT_TRUE(stagingAppears(out));
    kill(pid, SIGKILL);
    EXPECT_EQ(finish(pid, streams.path()).signal, SIGKILL);
    auto left = contentsOf(out);
    EXPECT_EQ(left.size(), before.size() + 1) << "the old set and the staging folder";
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(left[name], bytes) << name;

    ASSERT_EQ(run(oldSetArgs(), folder.path()).status, 0);
    EXPECT_EQ(contentsOf(out), before) << "the same set again, nothing hidden left";
}

struct OutputCase {
    const char* what;
    std::vector<std::string> args;
    Conditions::Output output;
    std::string error;
};

class LostOutputTest : public ::testing::TestWithParam<OutputCase> { };

const std::vector<std::string> SmallRun = {"--width", "16", "--turns", "1", "--out", "out", "--formats", "json"};

// Text that cannot reach standard output ends geoweave with status 1 and the
// reason on standard error. A run finds it when it lists its files, before
// they are put in place, so the folder keeps its old set.
TEST_P(LostOutputTest, EndsWithStatusOneAndTheOldSet)
{
    ScratchFolder folder;
    std::vector<std::string> old = SmallRun;
    old.insert(old.end(), {"--seed", "7", "--quiet"});
    ASSERT_EQ(run(old, folder.path()).status, 0);
    const auto before = contentsOf(folder.path() / "out");
    Conditions conditions;
    conditions.output = GetParam().output;
    const Finished done = run(GetParam().args, folder.path(), conditions);
    EXPECT_EQ(done.signal, 0);
    EXPECT_EQ(done.status, 1);
    EXPECT_EQ(done.err, "geoweave: Cannot write standard output: " + GetParam().error + "\n");
    EXPECT_EQ(contentsOf(folder.path() / "out"), before);
}

INSTANTIATE_TEST_SUITE_P(Table, LostOutputTest,
    ::testing::Values(OutputCase{"run_closed", SmallRun, Conditions::Output::Closed, "Bad file descriptor"},
        OutputCase{"run_full", SmallRun, Conditions::Output::Full, "No space left on device"},
        OutputCase{"run_broken_pipe", SmallRun, Conditions::Output::BrokenPipe, "Broken pipe"},
        OutputCase{"help_closed", {"--help"}, Conditions::Output::Closed, "Bad file descriptor"},
        OutputCase{"help_full", {"--help"}, Conditions::Output::Full, "No space left on device"},
        OutputCase{"help_broken_pipe", {"--help"}, Conditions::Output::BrokenPipe, "Broken pipe"},
        OutputCase{"version_closed", {"--version"}, Conditions::Output::Closed, "Bad file descriptor"},
        OutputCase{"version_full", {"--version"}, Conditions::Output::Full, "No space left on device"}),
    NamedBy([](const OutputCase& c) { return c.what; }));

// A closed standard output must not become a file of the run: the run's
// files are whole, and without a list to print the run succeeds.
TEST(LostOutputTest, ClosedOutputNeverLandsInAFile)
{
    ScratchFolder folder;
    Conditions closed;
    closed.output = Conditions::Output::Closed;
    const Finished quiet = run({"--width", "16", "--turns", "1", "--out", "a", "--quiet"}, folder.path(), closed);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    ASSERT_EQ(run({"--width", "16", "--turns", "1", "--out", "b", "--quiet"}, folder.path()).status, 0);
    EXPECT_EQ(contentsOf(folder.path() / "a"), contentsOf(folder.path() / "b"));
}

// A reader that goes away early (head -1, head -c0, head -3) never kills the
// run half-way and never leaves a mixed set: status 0 with the whole new set
// in place, or status 1, a broken pipe named, and the old set as it was.
TEST(LostOutputTest, ReaderThatGoesAwayLeavesOneWholeSet)
{
    ScratchFolder reference;
    std::vector<std::string> listed = largeRunArgs();
    listed.pop_back(); // without --quiet: the files are listed
    ASSERT_EQ(run(largeRunArgs(), reference.path()).status, 0);
    const auto newSet = contentsOf(reference.path() / "out");
    for (const char* headArgs : {"-1", "-c0", "-3"}) {
        SCOPED_TRACE(headArgs);
        ScratchFolder folder;
        ASSERT_EQ(run(oldSetArgs(), folder.path()).status, 0);
        const auto oldSet = contentsOf(folder.path() / "out");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t reader = fork();
        if (reader == 0) {
            dup2(ends[0], 0);
            close(ends[0]);
            close(ends[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execlp("head", "head", headArgs, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[0]);
        Conditions piped;
        piped.output = Conditions::Output::Descriptor;
        piped.descriptor = ends[1];
        ScratchFolder streams;
        const pid_t pid = start(listed, folder.path(), piped, streams.path());
        close(ends[1]);
        const Finished done = finish(pid, streams.path());
        waitpid(reader, nullptr, 0);
        EXPECT_EQ(done.signal, 0);
        const auto left = contentsOf(folder.path() / "out");
        // Compared whole, but not printed: the maps are binary.
        if (done.status == 0) {
            EXPECT_TRUE(left == newSet) << "not the new set";
        } else {
            EXPECT_EQ(done.status, 1);
            EXPECT_EQ(done.err, "geoweave: Cannot write standard output: Broken pipe\n");
            EXPECT_TRUE(left == oldSet) << "not the old set";
        }
    }
}

// The user's hidden files in the output folder stay, whatever their names
// look like: only a folder of ours with the marker of a dead run is ever
// cleared, and a complete folder without one is never put in place.
TEST(UserFilesTest, HiddenFilesOfTheUserStay)
{
    ScratchFolder folder;
    const fs::path out = folder.path() / "out";
    fs::create_directory(out);
    const std::vector<std::string> names = {".notes.2019-07", ".backup.12345-1", ".thesis.tex.4000-2",
        ".my.photo.2000-12", ".ground.png.99999-0", ".geoweave-staging.mine", ".bash_history.1999-1"};
    for (const std::string& name : names)
        std::ofstream(out / name) << name;
    for (const char* made : {".geoweave-staging.99999-0", ".geoweave-complete.99999-0"}) {
        fs::create_directory(out / made);
        std::ofstream(out / made / "planet.json") << "not a planet";
    }
    ASSERT_EQ(run(oldSetArgs(), folder.path()).status, 0);
    for (const std::string& name : names)
        EXPECT_EQ(readFile(out / name), name);
    for (const char* made : {".geoweave-staging.99999-0", ".geoweave-complete.99999-0"})
        EXPECT_EQ(readFile(out / made / "planet.json"), "not a planet") << made;
    EXPECT_NE(readFile(out / "planet.json"), "not a planet");
}

// A link in the output folder is replaced by the run's file; the file it
// points to, outside the folder, keeps its bytes, and a dangling link makes
// nothing outside.
TEST(UserFilesTest, LinksInTheFolderAreReplacedNeverFollowed)
{
    ScratchFolder folder;
    const fs::path out = folder.path() / "out";
    fs::create_directories(folder.path() / "elsewhere");
    fs::create_directory(out);
    std::ofstream(folder.path() / "elsewhere" / "precious.txt") << "precious";
    fs::create_symlink("../elsewhere/precious.txt", out / "planet.json");
    fs::create_symlink("../elsewhere/missing.png", out / "ground.png");
    ASSERT_EQ(run(oldSetArgs(), folder.path()).status, 0);
    EXPECT_EQ(readFile(folder.path() / "elsewhere" / "precious.txt"), "precious");
    EXPECT_FALSE(fs::exists(folder.path() / "elsewhere" / "missing.png"));
    for (const char* name : {"planet.json", "ground.png"}) {
        EXPECT_FALSE(fs::is_symlink(out / name)) << name;
        EXPECT_TRUE(fs::is_regular_file(out / name)) << name;
    }
    EXPECT_NE(readFile(out / "planet.json").find("\"seed\": 1"), std::string::npos);
}

// The smallest address-space limit (in steps of 8 MiB) under which geoweave
// starts at all: below it the loader or a library's set-up fails before
// main. 0 when none up to 1 GiB does.
rlim_t startingLimit()
{
    ScratchFolder folder;
    for (rlim_t limit = 8 << 20; limit <= (rlim_t{1} << 30); limit += 8 << 20) {
        Conditions limited;
        limited.addressSpace = limit;
        if (run({"--version"}, folder.path(), limited).status == 0)
            return limit;
    }
    return 0;
}

// Under address-space limits from too small to enough, geoweave either
// refuses or fails with one line and status 1, or finishes; it is never
// killed, and it never leaves a staging folder or a partial set. The
// rivers go alone: beside another writer under such a limit, glibc's
// malloc retries a thread arena it cannot map at every call, which takes
// seconds without changing the outcome.
TEST(MemoryLimitTest, NeverAbortsAndLeavesNoPartialSet)
{
    if (!AddressSpaceLimitsWork)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    const rlim_t starts = startingLimit();
    ASSERT_GT(starts, 0u);
    const std::pair<std::string, std::size_t> formats[] = {{"png,heightmap,geotiff,json", 5}, {"geojson", 1}};
    for (const auto& [list, fileCount] : formats) {
        const std::vector<std::string> args
            = {"--width", "256", "--turns", "2", "--out", "out", "--quiet", "--formats", list};
        for (rlim_t extra = 0; extra <= 48; extra += 8) {
            SCOPED_TRACE(list + " " + std::to_string(extra));
            ScratchFolder folder;
            Conditions limited;
            limited.addressSpace = starts + (extra << 20);
            const Finished done = run(args, folder.path(), limited);
            EXPECT_EQ(done.signal, 0) << done.err;
            ASSERT_TRUE(done.status == 0 || done.status == 1) << done.err;
            const fs::path out = folder.path() / "out";
            const std::size_t files = fs::exists(out) ? contentsOf(out).size() : 0;
            if (done.status == 0) {
                EXPECT_EQ(files, fileCount);
            } else {
                EXPECT_EQ(done.err.find('\n'), done.err.size() - 1) << done.err;
                EXPECT_EQ(files, 0u) << done.err;
            }
        }
    }
}

} // namespace
