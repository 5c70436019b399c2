// geoweave under an address-space limit (RLIMIT_AS, set with prlimit) just
// below and just above the memory figure it names: below, it refuses before
// any work; above, the whole run fits, files and all.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"
#include "TestNames.h"
#include "cli/CommandRunner.h"
#include "console/ConsoleRunner.h"

namespace fs = std::filesystem;

namespace {

constexpr long long MiB = 1ll << 20;
const std::regex Refusal("geoweave: Not enough memory: this run needs (\\d+) MiB, (\\d+) MiB are available\n");

CommandRun runUnder(long long addressSpace, const std::vector<std::string>& args, const fs::path& folder)
{
    std::vector<std::string> limited = {"--as=" + std::to_string(addressSpace), GEOWEAVE_COMMAND_BINARY};
    limited.insert(limited.end(), args.begin(), args.end());
    return runCommand("/usr/bin/prlimit", limited, folder);
}

struct Figure {
    long long needed = 0;   // bytes, to the MiB
    long long unmapped = 0; // the limit less what geoweave found available: what it had mapped at the check
};

// Finds the figure and the program's own address space from a refusal under
// a limit the program can start under but the run cannot fit in. Below what
// the program maps before its check, a refusal shows no room at all ("0 MiB
// are available") and tells nothing of that address space; the search goes
// on from there in steps smaller than the figure, so that it cannot pass over
// the limits whose refusal tells it, whatever the machine maps of its own.
Figure figureOf(const std::vector<std::string>& args, const fs::path& folder)
{
    long long step = 16 * MiB;
    for (long long limit = 32 * MiB; limit < 1024 * MiB; limit += step) {
        const CommandRun run = runUnder(limit, args, folder);
        std::smatch found;
        if (run.status == 0)
            return {};
        if (run.status != 1 || !std::regex_match(run.err, found, Refusal))
            continue;
        const long long needed = std::stoll(found[1]) * MiB;
        const long long available = std::stoll(found[2]) * MiB;
        EXPECT_GT(needed, available) << "a refusal reads as if the run fitted: " << run.err;
        if (available > 0)
            return {needed, limit - available};
        step = std::max(MiB, needed / 2);
    }
    return {};
}

class AddressSpaceTest : public ::testing::TestWithParam<std::vector<std::string>> { };

TEST_P(AddressSpaceTest, RefusedJustBelowTheFigureAndFinishedJustAbove)
{
    if (!AddressSpaceLimitsWork)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    if (!fs::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "prlimit is missing";
    ScratchFolder folder;
    std::vector<std::string> args = {"--out", "planet", "--quiet"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const Figure figure = figureOf(args, folder.path());
    ASSERT_GT(figure.needed, 0) << "no limit gave the refusal";
    // The figures are printed to the MiB: 2 MiB either side is past their rounding.
    const long long margin = 2 * MiB;

    const CommandRun below = runUnder(figure.unmapped + figure.needed - margin, args, folder.path());
    EXPECT_EQ(below.status, 1) << below.err;
    std::smatch found;
    ASSERT_TRUE(std::regex_match(below.err, found, Refusal)) << below.err;
    EXPECT_FALSE(fs::exists(folder.path() / "planet" / "planet.json"));
    // What the program maps of its own before the check depends a little on
    // the limit (a tight one leaves some start-up mappings out); the refusal
    // just below tells it as it is near the figure.
    const long long unmapped = figure.unmapped + figure.needed - margin - std::stoll(found[2]) * MiB;

    const CommandRun above = runUnder(unmapped + figure.needed + margin, args, folder.path());
    EXPECT_EQ(above.status, 0) << above.err;
    EXPECT_TRUE(fs::exists(folder.path() / "planet" / "planet.json")) << above.err;
}

INSTANTIATE_TEST_SUITE_P(Table, AddressSpaceTest,
    ::testing::Values(std::vector<std::string>{"--width", "512"},
        std::vector<std::string>{"--width", "1024", "--zoom", "4", "--projection", "mollweide", "--formats",
            "png,bmp,heightmap,geotiff,geojson,html,json"}),
    NamedBy(argumentsText));

} // namespace
