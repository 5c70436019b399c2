// The generation driver: the order of stages, reports and frame calls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "AddressSpaceLimit.h"
#include "Planet.h"
#include "RandomSource.h"
#include "Stages.h"

namespace {

// Runs whole generations on a small planet and checks which stage reports and frame calls come
// out, in what order and with which fractions. The two recorders append to file-level vectors: one
// list holds the reports alone, the other mixes reports and frame calls so that their relative
// order can be compared. The fixture empties both lists and seeds the planet's random source
// before each test body. A report keeps a copy of its message as well as the pointer it arrived
// with.
struct Report {
    float fraction;
    std::string message;
    const char* text;
};

std::vector<Report> reports;
std::vector<std::string> events; // reports and frame calls, interleaved

void recordProgress(float fraction, const char* message)
{
    reports.push_back({fraction, message, message});
    events.push_back("report " + std::string(message));
}

// Prefixes the turn number with "frame ", so turn 0 becomes "frame 0"; the tests below find frame
// calls by that prefix.
int recordFrame(int turn, void*)
{
    events.push_back("frame " + std::to_string(turn));
    return 0;
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lists outlive a single test, so entries left by an earlier one would be counted
        // here.
        reports.clear();
        events.clear();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a
        // configured grid. Width 24 gives N = 9.
        ASSERT_EQ(planet.configure(24, 1.0f), ConfigureResult::Ok);
        planet.random.seedRandom(19800518);
    }

    Planet planet;
    PlanetParams params;
};

TEST_F(DriverTest, OneTurnReportsTheNineStagesInOrder)
{
    params.turns = 1;
    EXPECT_TRUE(planet.generate(params, recordProgress));
    const std::vector<std::pair<float, std::string>> expected = {
        {0.0f, "Prestoring neighbors and move fractions"},
        {0.01f, "Creating roughness"},
        {0.02f, "Creating terrain elevations"},
        {0.04f, "Calibrating sea level"},
        {0.05f, "Tweaking temperatures"},
        {0.07f, "Setting up iterations"},
        {0.08f, "Iterating"},
        {0.98f, "Making rivers"},
        {1.0f, "Done generating planet"},
    };
    // The sizes must match before the loop indexes both lists with the same i.
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reports[i].fraction, expected[i].first) << i;
        EXPECT_EQ(reports[i].message, expected[i].second) << i;
    }
}

TEST_F(DriverTest, TenTurnsRiseTowardsButNeverReachTheRivers)
{
    params.turns = 10;
    planet.generate(params, recordProgress);
    std::vector<float> iterating;
    // Holds the address of the previous report's text. EXPECT_EQ on two char pointers compares
    // addresses, not characters, which is why Report keeps the raw pointer.
    const char* iteratingText = nullptr;
    for (const Report& r : reports)
        if (r.message == "Iterating") {
            iterating.push_back(r.fraction);
            // One text object for every report of a stage.
            if (iteratingText) {
                EXPECT_EQ(r.text, iteratingText);
            }
            iteratingText = r.text;
        }
    ASSERT_EQ(iterating.size(), 10u);
    // Turn i of 10 reports i / 10 * 0.9 + 0.08, compared exactly. Turn 1 gives 0.09 + 0.08 = 0.17
    // and turn 9 gives 0.81 + 0.08 = 0.89; 0.98 would take i = 10, which is not reached.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(iterating[i], static_cast<float>(i) / 10.0f * 0.9f + 0.08f);
    EXPECT_NEAR(iterating[1], 0.17f, 1e-6);
    EXPECT_NEAR(iterating[9], 0.89f, 1e-6);
    EXPECT_LT(iterating[9], 0.98f);
}

TEST_F(DriverTest, FramesComeBeforeEachTurnsReportAndNeverAfterTheRivers)
{
    params.turns = 3;
    params.frameCallback = recordFrame;
    planet.generate(params, recordProgress);
    std::vector<std::string> turnEvents;
    // rfind with position 0 can match at the start alone, so it serves as a prefix test. Reports
    // of the other stages are dropped here.
    for (const std::string& e : events)
        if (e.rfind("frame", 0) == 0 || e == "report Iterating" || e == "report Making rivers")
            turnEvents.push_back(e);
    const std::vector<std::string> expected = {"frame 0", "report Iterating", "frame 1", "report Iterating", "frame 2",
        "report Iterating", "report Making rivers"};
    EXPECT_EQ(turnEvents, expected);
}

TEST_F(DriverTest, DesktopVariantCallsNoFrameCallback)
{
    params.turns = 2;
    params.variant = EngineVariant::Desktop;
    params.frameCallback = recordFrame;
    planet.generate(params, recordProgress);
    for (const std::string& e : events)
        EXPECT_EQ(e.rfind("frame", 0), std::string::npos);
    // Eight stages report once and "Iterating" reports once per turn: 8 + 2 = 10.
    EXPECT_EQ(reports.size(), 10u);
}

TEST_F(DriverTest, StagesOutsideZeroToThreeDoNothing)
{
    // runStage is called directly instead of through generate, so the callback is put on the
    // planet by hand; otherwise an unwanted report would go unrecorded.
    planet.progressCallback = recordProgress;
    GridTables tables(planet);
    EXPECT_FALSE(runStage(planet, tables, 4, params));
    EXPECT_FALSE(runStage(planet, tables, -1, params));
    EXPECT_TRUE(reports.empty());
}

TEST_F(DriverTest, NullCallbackGivesTheSamePlanet)
{
    params.turns = 3;
    planet.generate(params, recordProgress);

    Planet quiet;
    ASSERT_EQ(quiet.configure(24, 1.0f), ConfigureResult::Ok);
    PlanetParams quietParams;
    quietParams.turns = 3;
    quiet.random.seedRandom(19800518);
    // Drops the first run's reports, so that the emptiness check below speaks for the quiet run
    // alone.
    reports.clear();
    EXPECT_TRUE(quiet.generate(quietParams, nullptr));
    EXPECT_TRUE(reports.empty());
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different.
    EXPECT_EQ(std::memcmp(planet.points, quiet.points, sizeof(SurfacePoint) * planet.recordCount()), 0);
    EXPECT_EQ(params.seaLevel, quietParams.seaLevel);
    EXPECT_EQ(params.riverList.count, quietParams.riverList.count);
}

// Address space this process has mapped, from /proc/self/status.
long long mappedBytes()
{
    // Stays 0 if the file cannot be opened or no line matches, and the caller takes 0 as failure.
    // A line "VmSize: 2048 kB" yields 2097152.
    long long kib = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmSize: %lld kB", &kib) == 1)
                break;
        std::fclose(f);
    }
    return kib * 1024;
}

// With no address space left after configure, the first stage that needs
// memory of its own (stage 0 or the climate set-up, depending on what
// configure already holds) fails: generate reports the failure and nothing
// runs after that stage (no further report, no frame). The limit is set in a child process,
// so the rest of the suite keeps its memory; the child's exit status carries
// the verdict.
TEST_F(DriverTest, StageWithoutMemoryEndsTheGeneration)
{
    if (!AddressSpaceLimitsWork)
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    // Replaces the fixture's N = 9 grid with N = 129, which has 10 * 129 * 129 = 166410 records.
    ASSERT_EQ(planet.configure(512, 1.0f), ConfigureResult::Ok);
    params.frameCallback = recordFrame;
    const auto generateWithoutMemory = [this] {
        const long long mapped = mappedBytes();
        // Soft and hard limit both equal what is mapped already, so a request that needs new
        // address space fails.
        const rlimit limit{static_cast<rlim_t>(mapped), static_cast<rlim_t>(mapped)};
        // Status 2 means the limit could not be set up, which keeps that case apart from status 1,
        // a wrong result from generate.
        if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            std::exit(2);
        const bool complete = planet.generate(params, recordProgress);
        // Six reports come before the first "Iterating", so more than six events would mean that
        // the turns had begun.
        const bool stoppedEarly = !events.empty() && events.size() <= 6
            && std::none_of(
                events.begin(), events.end(), [](const std::string& e) { return e.rfind("frame", 0) == 0; });
        std::exit(!complete && planet.stageOutOfMemory && stoppedEarly ? 0 : 1);
    };
    EXPECT_EXIT(generateWithoutMemory(), ::testing::ExitedWithCode(0), "");
}

// A plain TEST, because the fixture's SetUp would configure the planet.
TEST(DriverUnconfiguredTest, RefusesAPlanetWithoutRecords)
{
    Planet planet;
    PlanetParams params;
    EXPECT_FALSE(planet.generate(params, nullptr));
}

} // namespace
