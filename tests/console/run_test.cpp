// A whole console run: stage headings, dot lines, summary and timing.
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConsoleRunner.h"
#include "TestNames.h"

namespace {

struct Stage {
    std::string heading;
    size_t dots;
};

// Splits "\nheading\n....\nheading\n..." into headings and dot counts; the
// last dot line runs straight into the summary.
std::vector<Stage> stagesOf(const std::string& output)
{
    std::vector<Stage> stages;
    size_t at = 0;
    while (at < output.size() && output[at] == '\n') {
        const size_t headingEnd = output.find('\n', at + 1);
        Stage stage{output.substr(at + 1, headingEnd - at - 1), 0};
        at = headingEnd + 1;
        while (at < output.size() && output[at] == '.') {
            ++stage.dots;
            ++at;
        }
        stages.push_back(stage);
    }
    return stages;
}

TEST(RunTest, DefaultRunShowsNineStagesAndTheSummary)
{
    ScratchFolder folder;
    const ConsoleRun run = runConsole({}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<Stage> stages = stagesOf(run.output);
    const std::vector<std::pair<std::string, size_t>> expected
        = {{"Prestoring neighbors and move fractions", 0}, {"Creating roughness", 0},
            {"Creating terrain elevations", 1}, {"Calibrating sea level", 2}, {"Tweaking temperatures", 3},
            {"Setting up iterations", 4}, {"Iterating", 53}, {"Making rivers", 58}, {"Done generating planet", 60}};
    ASSERT_EQ(stages.size(), expected.size()) << run.output;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stages[i].heading, expected[i].first);
        EXPECT_EQ(stages[i].dots, expected[i].second) << expected[i].first;
    }
    const std::regex tail("[.]{60}Elev\\(-?\\d+\\.\\d{6},-?\\d+\\.\\d{6}\\), sealevel\\(-?\\d+\\.\\d{6}\\), "
                          "waterflowing\\(\\d+\\.\\d{6}\\), rainfall\\(\\d+\\.\\d{6}\\),\n"
                          "temp\\(-?\\d+\\.\\d{6},-?\\d+\\.\\d{6}\\), TileElevDiff\\(\\d+\\.\\d{6}\\)\n"
                          "Generation took \\d+ seconds.\n$");
    EXPECT_TRUE(std::regex_search(run.output, tail)) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "no files without -v or -o";
}

// The MD5 digest of a file, as coreutils' md5sum prints it.
std::string md5Of(const std::filesystem::path& file)
{
    const std::string command = "md5sum '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char digest[33] = {};
    const size_t got = std::fread(digest, 1, 32, pipe);
    pclose(pipe);
    return std::string(digest, got);
}

// The maps of the default planet, pinned: a change here changes the pictures
// every user gets from the same seed.
TEST(RunTest, DefaultMapsAreTheSameAsBefore)
{
    ScratchFolder folder;
    const ConsoleRun run = runConsole({"-o"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(md5Of(folder.path() / "grnd.bmp"), "50ec46566432f92363bfbb86a5f7e9a6");
    EXPECT_EQ(md5Of(folder.path() / "all.bmp"), "9c86192b2ecb32fe45c3b2a4f1088fe8");
}

TEST(RunTest, SameSeedSameSummaryOtherSeedOtherPlanet)
{
    ScratchFolder folder;
    auto summary = [&](const std::vector<std::string>& args) {
        const std::string out = runConsole(args, folder.path()).output;
        const size_t from = out.find("Elev(");
        return out.substr(from, out.find("Generation took") - from);
    };
    const std::string first = summary({"-w96", "-t3", "-s7"});
    EXPECT_EQ(first, summary({"-w96", "-t3", "-s7"}));
    EXPECT_NE(first, summary({"-w96", "-t3", "-s8"}));
}

TEST(RunTest, TurnsSetTheIteratingDots)
{
    ScratchFolder folder;
    const ConsoleRun run = runConsole({"-w24", "-t1"}, folder.path());
    ASSERT_EQ(run.status, 0);
    for (const Stage& s : stagesOf(run.output))
        if (s.heading == "Iterating") {
            EXPECT_EQ(s.dots, 4u); // 60 * 0.08
        }
}

// Standard output that takes no text (a full device, a pipe whose reader is
// gone, as with "| head -1") ends the run with status 1 and a word on
// standard error, before any map is written and with nothing left behind:
// the program is not killed by SIGPIPE half-way.
TEST(RunTest, LostStandardOutputEndsTheRun)
{
    const std::vector<std::vector<std::string>> cases = {{"-w24", "-t1"}, {"-w64", "-o"}, {"-w64", "-t1", "-v"}};
    for (const bool readerGone : {false, true}) {
        for (const std::vector<std::string>& args : cases) {
            SCOPED_TRACE(argumentsText(args) + (readerGone ? " into a pipe no one reads" : " into /dev/full"));
            ScratchFolder folder;
            RunConditions conditions;
            if (readerGone)
                conditions.readerGone = true;
            else
                conditions.standardOutput = "/dev/full";
            const ConsoleRun run = runConsole(args, folder.path(), conditions);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output,
                std::string("Cannot write standard output: ") + (readerGone ? "Broken pipe" : "No space left on device")
                    + "\n");
            EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
        }
    }
}

} // namespace
