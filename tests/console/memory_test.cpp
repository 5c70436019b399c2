// Runs under an address-space limit (RLIMIT_AS, as prlimit --as sets it):
// the run is refused before it starts, or stops with a message when a stage
// runs out, and never shows or writes a planet that a stage left unfinished.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"
#include "ConsoleRunner.h"
#include "TestNames.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned long long MiB = 1ull << 20;

RunConditions addressSpaceOf(unsigned long long bytes)
{
    RunConditions conditions;
    conditions.addressSpace = bytes;
    return conditions;
}

std::string summaryOf(const std::string& output)
{
    const size_t from = output.find("Elev(");
    return from == std::string::npos ? std::string() : output.substr(from, output.find("Generation took") - from);
}

struct RefusalCase {
    std::vector<std::string> args;
    unsigned long long addressSpace;
    std::string message; // a pattern of the output's last line
};

class MemoryRefusalTest : public ::testing::TestWithParam<RefusalCase> { };

// The check before the run counts the address-space limit, not only the
// machine's free memory: the run is refused with the usual message before
// any stage starts.
TEST_P(MemoryRefusalTest, RefusedBeforeGeneration)
{
    if (!AddressSpaceLimitsWork)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    ScratchFolder folder;
    const ConsoleRun run = runConsole(GetParam().args, folder.path(), addressSpaceOf(GetParam().addressSpace));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(std::regex_match(run.output, std::regex(GetParam().message))) << run.output;
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

INSTANTIATE_TEST_SUITE_P(Table, MemoryRefusalTest,
    ::testing::Values(RefusalCase{{"-w256", "-z0.5", "-o"}, 40 * MiB,
                          "Not enough memory: a 256 pixel map at zoom 0.5 needs \\d+ MiB, \\d+ MiB are available\n"},
        RefusalCase{{"-w2048"}, 300 * MiB,
            "Not enough memory: a 2048 pixel map at zoom 1 needs \\d+ MiB, \\d+ MiB are available\n"}),
    NamedBy([](const RefusalCase& c) { return argumentsText(c.args); }));

// Between "refused at once" and "enough", a stage or a map may run out of
// memory. Whatever the limit, a run either gives exactly the planet and maps
// of an unlimited run, or ends with a memory message, exit status 1, no
// summary and no files.
TEST(MemoryLimitTest, EveryLimitGivesTheWholePlanetOrAMessage)
{
    if (!AddressSpaceLimitsWork)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    const std::vector<std::string> args = {"-w128", "-z0.5", "-t2", "-o"};
    ScratchFolder unlimited;
    const ConsoleRun reference = runConsole(args, unlimited.path());
    ASSERT_EQ(reference.status, 0) << reference.output;
    const std::regex memoryMessage("(\nNot enough memory to generate the planet\n"
                                   "|\nNot enough memory to draw a 128 x 64 map\n"
                                   "|\nNot enough memory to finish the planet\n"
                                   "|Not enough memory: a 128 pixel map at zoom 0.5 needs \\d+ MiB, \\d+ MiB are "
                                   "available\n)$");
    // The program's shared libraries take their share of the address space
    // before it runs at all; the limits start where the help text can be shown.
    unsigned long long loaded = 8;
    while (loaded < 256 && runConsole({"-h"}, unlimited.path(), addressSpaceOf(loaded * MiB)).status != 1)
        loaded += 2;
    for (unsigned long long limit = loaded; limit <= loaded + 24; limit += 3) {
        SCOPED_TRACE(::testing::Message() << limit << " MiB");
        ScratchFolder folder;
        const ConsoleRun run = runConsole(args, folder.path(), addressSpaceOf(limit * MiB));
        if (run.status == 0) {
            EXPECT_EQ(summaryOf(run.output), summaryOf(reference.output));
            for (const char* name : {"grnd.bmp", "all.bmp"})
                EXPECT_EQ(readFile(folder.path() / name), readFile(unlimited.path() / name)) << name;
        } else {
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_TRUE(std::regex_search(run.output, memoryMessage)) << run.output;
            EXPECT_EQ(summaryOf(run.output), "") << run.output;
            EXPECT_TRUE(fs::is_empty(folder.path()));
        }
    }
}

} // namespace
