// Frames (-v) and the finished planet's maps (-o), run black-box.
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <cctype>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ConsoleRunner.h"
#include "TestNames.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> filesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A 24 x 12 map: rows of 72 bytes need no padding; the 48 x 36 composite's
// rows are 144 bytes.
constexpr std::uintmax_t GroundSize = 54 + 12 * 72;
constexpr std::uintmax_t CompositeSize = 54 + 36 * 144;

TEST(FramesTest, OnePairBeforeEveryTurn)
{
    ScratchFolder folder;
    const ConsoleRun run = runConsole({"-w24", "-t3", "-v"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    const std::set<std::string> expected
        = {"grnd0000.bmp", "grnd0001.bmp", "grnd0002.bmp", "all0000.bmp", "all0001.bmp", "all0002.bmp"};
    EXPECT_EQ(filesIn(folder.path()), expected);
    EXPECT_EQ(fs::file_size(folder.path() / "grnd0002.bmp"), GroundSize);
    EXPECT_EQ(fs::file_size(folder.path() / "all0001.bmp"), CompositeSize);
    const std::string header = readFile(folder.path() / "grnd0000.bmp").substr(0, 2);
    EXPECT_EQ(header, "BM");
    // The climate changes the planet between frames.
    EXPECT_NE(readFile(folder.path() / "all0000.bmp"), readFile(folder.path() / "all0002.bmp"));
}

struct NameCase {
    std::vector<std::string> args;
    std::set<std::string> files;
};

class FrameNamesTest : public ::testing::TestWithParam<NameCase> { };

TEST_P(FrameNamesTest, NamesComeFromTheImageNameAtTheTimeOfV)
{
    ScratchFolder folder;
    std::vector<std::string> args = GetParam().args;
    args.push_back("-w24");
    args.push_back("-t2");
    const ConsoleRun run = runConsole(args, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(filesIn(folder.path()), GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameNamesTest,
    ::testing::Values(NameCase{{"-v", "-gfoo"}, {"grnd0000.bmp", "grnd0001.bmp", "all0000.bmp", "all0001.bmp"}},
        NameCase{{"-gfoo", "-v"}, {"foo0000.bmp", "foo0001.bmp", "all0000.bmp", "all0001.bmp"}},
        NameCase{{"-gmy.planet", "-V"}, {"my.planet0000.bmp", "my.planet0001.bmp", "all0000.bmp", "all0001.bmp"}},
        NameCase{{"-g50%d%s", "-v"}, {"50%d%s0000.bmp", "50%d%s0001.bmp", "all0000.bmp", "all0001.bmp"}},
        NameCase{{"-o"}, {"grnd.bmp", "all.bmp"}},
        // The frames keep their names when -g names the composite later.
        NameCase{{"-v", "-gall"}, {"grnd0000.bmp", "grnd0001.bmp", "all0000.bmp", "all0001.bmp"}},
        // The finished maps take the image name as it stands after all options.
        NameCase{{"-o", "-gmars"}, {"mars.bmp", "all.bmp"}},
        NameCase{{"-gmars", "-v", "-o"},
            {"mars0000.bmp", "mars0001.bmp", "all0000.bmp", "all0001.bmp", "mars.bmp", "all.bmp"}}),
    NamedBy([](const NameCase& c) { return argumentsText(c.args); }));

TEST(FramesTest, SameSeedGivesTheSameBytes)
{
    ScratchFolder first;
    ScratchFolder second;
    ASSERT_EQ(runConsole({"-w64", "-t2", "-v", "-o", "-s99"}, first.path()).status, 0);
    ASSERT_EQ(runConsole({"-w64", "-t2", "-v", "-o", "-s99"}, second.path()).status, 0);
    for (const std::string& name : filesIn(first.path()))
        EXPECT_EQ(readFile(first.path() / name), readFile(second.path() / name)) << name;
}

TEST(FramesTest, FinishedMapHasTheRequestedSize)
{
    ScratchFolder folder;
    ASSERT_EQ(runConsole({"-w101", "-t1", "-o"}, folder.path()).status, 0);
    // 101 pixels: rows of 303 bytes padded to 304; height 50.
    EXPECT_EQ(fs::file_size(folder.path() / "grnd.bmp"), 54u + 50u * 304u);
    EXPECT_EQ(fs::file_size(folder.path() / "all.bmp"), 54u + 150u * 608u);
}

struct FailureCase {
    std::vector<std::string> args;
    std::string fifo;    // a name in the folder made a FIFO, or empty
    std::string message; // what the output ends with
};

class WriteFailureTest : public ::testing::TestWithParam<FailureCase> { };

// A map that cannot be written is reported by name and ends the run. Names
// that are no regular files are refused without being opened (a FIFO
// without a reader would block the run for good).
TEST_P(WriteFailureTest, NamesTheFileAndExitsWithOne)
{
    ScratchFolder folder;
    if (!GetParam().fifo.empty()) {
        ASSERT_EQ(mkfifo((folder.path() / GetParam().fifo).c_str(), 0600), 0);
    }
    std::vector<std::string> args = GetParam().args;
    args.push_back("-w24");
    args.push_back("-t3");
    const ConsoleRun run = runConsole(args, folder.path());
    EXPECT_EQ(run.status, 1);
    const std::string& expected = GetParam().message;
    ASSERT_GE(run.output.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected) << run.output;
    EXPECT_EQ(run.output.find("Generation took"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteFailureTest,
    ::testing::Values(FailureCase{{"-g/nonexistent-folder/map", "-v"}, "",
                          "\nCannot write \"/nonexistent-folder/map0000.bmp\": No such file or directory\n"},
        FailureCase{{"-g/nonexistent-folder/map", "-o"}, "",
            "\nCannot write \"/nonexistent-folder/map.bmp\": No such file or directory\n"},
        FailureCase{{"-o"}, "all.bmp", "\nCannot write \"all.bmp\": not a regular file\n"},
        // Frames stop at the first failure: turn 2's frame.
        FailureCase{{"-v"}, "grnd0002.bmp", "\nCannot write \"grnd0002.bmp\": not a regular file\n"}),
    NamedBy(
        [](const FailureCase& c) { return describe(argumentsText(c.args), c.fifo.empty() ? "" : "fifo", c.fifo); }));

struct LinkCase {
    std::vector<std::string> args;
    std::string link;   // the map's name, made a link
    std::string target; // where it points, from the run's folder
};

class MapLinkTest : public ::testing::TestWithParam<LinkCase> { };

// A map's name that is a link is replaced by the map; what it pointed to,
// outside the folder or nowhere, is never written.
TEST_P(MapLinkTest, LinkIsReplacedAndItsTargetUntouched)
{
    ScratchFolder root;
    const fs::path folder = root.path() / "run";
    fs::create_directories(root.path() / "elsewhere");
    fs::create_directory(folder);
    std::ofstream(root.path() / "elsewhere" / "precious.txt") << "precious";
    fs::create_symlink(GetParam().target, folder / GetParam().link);
    std::vector<std::string> args = GetParam().args;
    args.push_back("-w24");
    args.push_back("-t2");
    const ConsoleRun run = runConsole(args, folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::is_symlink(folder / GetParam().link));
    EXPECT_GT(fs::file_size(folder / GetParam().link), 54u);
    EXPECT_EQ(readFile(root.path() / "elsewhere" / "precious.txt"), "precious");
    EXPECT_EQ(filesIn(root.path() / "elsewhere"), std::set<std::string>{"precious.txt"});
}

INSTANTIATE_TEST_SUITE_P(Table, MapLinkTest,
    ::testing::Values(LinkCase{{"-o"}, "grnd.bmp", "../elsewhere/precious.txt"},
        LinkCase{{"-o"}, "all.bmp", "/dev/full"}, LinkCase{{"-o"}, "grnd.bmp", "../elsewhere/missing.bmp"},
        LinkCase{{"-v"}, "all0001.bmp", "../elsewhere/precious.txt"},
        LinkCase{{"-v"}, "grnd0000.bmp", "../elsewhere/missing.bmp"}),
    [](const ::testing::TestParamInfo<LinkCase>& named) {
        std::string name = named.param.args[0].substr(1) + "_" + named.param.link + "_"
            + fs::path(named.param.target).filename().string();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The user's hidden files stay, whatever their names look like; only what a
// run of ours made, known by its marker, is ever removed.
TEST(FramesTest, UserFilesInTheFolderStay)
{
    const std::vector<std::string> names = {".notes.2019-07", ".bash_history.1999-1", ".grnd.bmp.99999-0",
        ".all0000.bmp.1999-1", ".geoweave-staging.mine", ".geoweave-staging.1999-1"};
    for (const char* option : {"-o", "-v"}) {
        SCOPED_TRACE(option);
        ScratchFolder folder;
        for (const std::string& name : names)
            std::ofstream(folder.path() / name) << name;
        fs::create_directory(folder.path() / ".geoweave-complete.1999-1");
        std::ofstream(folder.path() / ".geoweave-complete.1999-1" / "grnd.bmp") << "not a map";
        const ConsoleRun run = runConsole({"-w24", "-t2", option}, folder.path());
        ASSERT_EQ(run.status, 0) << run.output;
        for (const std::string& name : names)
            EXPECT_EQ(readFile(folder.path() / name), name);
        EXPECT_EQ(readFile(folder.path() / ".geoweave-complete.1999-1" / "grnd.bmp"), "not a map");
    }
}

// A run killed while it works leaves its staging folder; the next run into
// the folder, with -v or -o, knows it by its marker and removes it.
TEST(FramesTest, KilledRunsStagingIsClearedByTheNextRun)
{
    for (const char* next : {"-v", "-o"}) {
        SCOPED_TRACE(next);
        ScratchFolder folder;
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder.path().c_str()) != 0)
                _exit(126);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(GEOWEAVE_CONSOLE_BINARY, GEOWEAVE_CONSOLE_BINARY, "-w2048", "-o", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto stagings = [&] {
            int count = 0;
            for (const std::string& name : filesIn(folder.path()))
                count += name.rfind(".geoweave-staging.", 0) == 0 ? 1 : 0;
            return count;
        };
        // The set's staging folder, with its marker: it lives for the whole
        // generation, unlike the early check's, which comes and goes.
        const auto markedStaging = [&] {
            for (const std::string& name : filesIn(folder.path()))
                if (name.rfind(".geoweave-staging.", 0) == 0) {
                    std::error_code missing;
                    const std::uintmax_t size = fs::file_size(folder.path() / name / ".geoweave-run", missing);
                    if (!missing && size > 0)
                        return name;
                }
            return std::string();
        };
        std::string seen;
        for (int tries = 0; tries < 1000; ++tries) {
            const std::string now = markedStaging();
            if (!now.empty() && now == seen)
                break;
            seen = now;
            usleep(50000);
        }
        ASSERT_FALSE(seen.empty());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ASSERT_EQ(stagings(), 1) << "a killed run cannot clear its own";
        const ConsoleRun run = runConsole({"-w24", "-t1", next}, folder.path());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(stagings(), 0);
    }
}

struct EarlyCase {
    std::vector<std::string> args;
    std::string fifo;   // a name in the folder made a FIFO, or empty
    std::string output; // the whole output
};

class EarlyWriteCheckTest : public ::testing::TestWithParam<EarlyCase> { };

// Outputs that cannot be written end the run before the generation starts,
// however long it would take, and leave no file behind.
TEST_P(EarlyWriteCheckTest, RefusesBeforeGeneration)
{
    ScratchFolder folder;
    if (!GetParam().fifo.empty()) {
        ASSERT_EQ(mkfifo((folder.path() / GetParam().fifo).c_str(), 0600), 0);
    }
    const ConsoleRun run = runConsole(GetParam().args, folder.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, GetParam().output);
    EXPECT_EQ(filesIn(folder.path()).size(), GetParam().fifo.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, EarlyWriteCheckTest,
    ::testing::Values(EarlyCase{{"-w2048", "-o", "-g/nonexistent/x"}, "",
                          "\nCannot write \"/nonexistent/x.bmp\": No such file or directory\n"},
        EarlyCase{{"-w2048", "-g/nonexistent/x", "-v"}, "",
            "\nCannot write \"/nonexistent/x0000.bmp\": No such file or directory\n"},
        EarlyCase{{"-w2048", "-o"}, "all.bmp", "\nCannot write \"all.bmp\": not a regular file\n"},
        EarlyCase{{"-w2048", "-v"}, "grnd0000.bmp", "\nCannot write \"grnd0000.bmp\": not a regular file\n"}),
    NamedBy([](const EarlyCase& c) { return describe(argumentsText(c.args), c.fifo.empty() ? "" : "fifo", c.fifo); }));

struct FullDiskCase {
    std::vector<std::string> args;
    std::string message;                         // what the output ends with
    std::map<std::string, std::uintmax_t> files; // every file left, with its size
};

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> { };

// A file-size limit of 100 KiB (ulimit -f 100) stands in for a full disk:
// the file that does not fit is reported, the run ends with status 1, and
// every file left is complete. A composite of the same name written before
// keeps its old bytes, and the pair of maps is replaced together or not at
// all: no new ground map beside the old composite.
TEST_P(FullDiskTest, ReportsTheFileAndLeavesOnlyWholeFiles)
{
    ScratchFolder folder;
    {
        std::ofstream(folder.path() / "all.bmp") << "old";
    }
    RunConditions limit;
    limit.fileSize = 100 * 1024;
    const ConsoleRun run = runConsole(GetParam().args, folder.path(), limit);
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string& expected = GetParam().message;
    ASSERT_GE(run.output.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected) << run.output;
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        files[entry.path().filename().string()] = entry.file_size();
    EXPECT_EQ(files, GetParam().files);
    EXPECT_EQ(readFile(folder.path() / "all.bmp"), "old");
}

// 256 x 128 maps: the ground map (98358 bytes) fits, the composite
// (512 x 384, 589878 bytes) does not.
INSTANTIATE_TEST_SUITE_P(Table, FullDiskTest,
    ::testing::Values(
        FullDiskCase{{"-w256", "-t2", "-o"}, "\nCannot write \"all.bmp\": File too large\n", {{"all.bmp", 3}}},
        FullDiskCase{{"-w256", "-t10", "-v"}, "\nCannot write \"all0000.bmp\": File too large\n",
            {{"grnd0000.bmp", 98358}, {"all.bmp", 3}}}),
    NamedBy([](const FullDiskCase& c) { return argumentsText(c.args); }));

// A real full disk: a 1 MiB tmpfs (mounting needs privileges; the test skips
// without them). Frames fill it within two turns; the run stops with the
// "Cannot write" message and every file left behind is a whole bitmap.
TEST(SmallDiskTest, LeavesOnlyWholeFiles)
{
    ScratchFolder folder;
    if (mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const struct Unmount {
        const fs::path& at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder.path()};
    const ConsoleRun run = runConsole({"-w256", "-v", "-t10"}, folder.path());
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string tail = "\": No space left on device\n";
    ASSERT_GT(run.output.size(), tail.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << run.output;
    EXPECT_NE(run.output.rfind("\nCannot write \""), std::string::npos) << run.output;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        names.insert(name);
        const std::uintmax_t whole = name.rfind("grnd", 0) == 0 ? 98358u : 589878u;
        EXPECT_EQ(entry.file_size(), whole) << name;
    }
    EXPECT_FALSE(names.empty());
}

} // namespace
