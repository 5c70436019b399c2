// The memory figure a run is checked against up front is what the run
// holds: real runs of several sizes and kinds, their large blocks counted as
// they come and go, reach at their peak between 95 % of the figure for one
// file at a time and 100 % of the figure, and the helper threads counted for
// their stacks are those that ran at once. A figure above the peak refuses
// planets that fit; one below lets through planets that do not.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FinishedPlanet.h"
#include "HelperThreads.h"
#include "LargeBlock.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "PlanetRun.h"
#include "Writers.h"
#include "render/TempFolder.h"

namespace {

const std::vector<OutputFormat> EveryFormat = {OutputFormat::Png, OutputFormat::Bmp, OutputFormat::Heightmap,
    OutputFormat::GeoTiff, OutputFormat::GeoJson, OutputFormat::Html, OutputFormat::Json};

// A frame as GeoweaveTest draws one before each climate turn: a finished
// view of the planet as it stands and its maps.
struct Frames {
    PlanetRun* run = nullptr;
    int drawn = 0;
};

int drawFrame(int, void* context)
{
    auto& frames = *static_cast<Frames*>(context);
    PlanetRun& run = *frames.run;
    const MapRequest& map = run.request().map;
    const std::shared_ptr<const FinishedPlanet> view = FinishedPlanet::make(run.planet(), run.params(), map);
    MapImages maps;
    if (view && MapRenderer().drawMaps(maps, map.mapWidth, map.mapHeight, map.altShadeMul, *view))
        ++frames.drawn;
    return 0;
}

struct MemoryCase {
    const char* name;
    int width;
    float zoom;
    std::vector<OutputFormat> formats;
    const char* projection = "equirectangular";
    bool frames = false;
    bool fromFinished = false; // a second run drawing the first run's finished planet
    int threads = 0;
    EngineVariant variant = EngineVariant::Console;
};

class RunMemoryTest : public ::testing::TestWithParam<MemoryCase> { };

TEST_P(RunMemoryTest, PeakIsWithinFivePercentBelowTheFigure)
{
    const MemoryCase& c = GetParam();
    TempFolder folder;
    RunRequest request;
    request.map.mapWidth = c.width;
    request.map.mapHeight = c.width / 2;
    request.map.zoom = c.zoom;
    request.map.turns = 3;
    request.map.variant = c.variant;
    request.map.projection = c.projection;
    request.folder = folder.path;
    request.writers = writersFor(c.formats);
    request.threads = c.threads;
    Frames frames;
    if (c.frames) {
        request.frameCallback = drawFrame;
        request.frameContext = &frames;
    }

    std::unique_ptr<PlanetRun> run;
    std::shared_ptr<const FinishedPlanet> finished;
    if (c.fromFinished) {
        RunRequest maker = request;
        maker.writers.clear();
        maker.map.projection = "equirectangular";
        PlanetRun first(maker);
        ASSERT_TRUE(first.execute());
        finished = first.finishedPlanet();
        run = std::make_unique<PlanetRun>(finished, request);
    } else {
        run = std::make_unique<PlanetRun>(request);
        frames.run = run.get();
    }

    const double figure = run->bytesNeeded();
    // Which two files of a set are written at once is up to the threads'
    // timing (a busy machine may finish the large ones apart); every run
    // holds at least what one file at a time needs.
    RunRequest oneAtATime = request;
    oneAtATime.writeInOrder = true;
    const double floor = (c.fromFinished ? PlanetRun(finished, oneAtATime) : PlanetRun(oneAtATime)).bytesNeeded();
    const std::size_t before = largeBlockBytesInUse();
    resetLargeBlockHighWater();
    const int helpersBefore = helperThreadsInUse();
    resetHelperThreadsHighWater();
    const RunOutcome outcome = run->execute();
    ASSERT_TRUE(outcome) << outcome.message;
    const double peak = static_cast<double>(largeBlockHighWater() - before);
    if (c.frames) {
        EXPECT_EQ(frames.drawn, 3);
    }
    // The stacks the memory check counts cover the helpers that really ran
    // at once, on this machine's cores: all of them, and no more than the
    // run holds one file at a time (which two files overlap, each with its
    // encoders, is up to the threads' timing).
    const int helpers = helperThreadsHighWater() - helpersBefore;
    EXPECT_LE(helpers, run->helperThreads());
    const int oneFileHelpers
        = (c.fromFinished ? PlanetRun(finished, oneAtATime) : PlanetRun(oneAtATime)).helperThreads();
    EXPECT_GE(helpers, oneFileHelpers);

    EXPECT_LE(peak, figure) << "peak " << peak / 1048576.0 << " MiB, figure " << figure / 1048576.0 << " MiB";
    EXPECT_GE(peak, 0.95 * floor) << "peak " << peak / 1048576.0 << " MiB, one file at a time " << floor / 1048576.0
                                  << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Table, RunMemoryTest,
    ::testing::Values(MemoryCase{"NoFiles", 512, 1.0f, {}}, MemoryCase{"EveryFormat256", 256, 1.0f, EveryFormat},
        MemoryCase{"EveryFormat1024", 1024, 1.0f, EveryFormat}, MemoryCase{"LargeMapsZoomed", 2048, 4.0f, EveryFormat},
        MemoryCase{"EveryFormatOneThread", 512, 1.0f, EveryFormat, "equirectangular", false, false, 1},
        MemoryCase{"Frames", 512, 1.0f, {OutputFormat::Bmp}, "equirectangular", true},
        MemoryCase{"Projected", 512, 1.0f, {OutputFormat::Png, OutputFormat::GeoTiff}, "mollweide"},
        MemoryCase{"LargeMapsSmallGrid", 1024, 8.0f, EveryFormat, "mollweide"},
        MemoryCase{"FinishedPlanet", 1024, 1.0f, {OutputFormat::Png, OutputFormat::Heightmap, OutputFormat::Json},
            "mollweide", false, true},
        MemoryCase{"World512", 512, 1.0f, EveryFormat, "equirectangular", false, false, 0, EngineVariant::World},
        MemoryCase{
            "World2048", 2048, 1.0f, {OutputFormat::Json}, "equirectangular", false, false, 0, EngineVariant::World}),
    [](const ::testing::TestParamInfo<MemoryCase>& param) { return std::string(param.param.name); });

// A refusal's figures in whole MiB never read as if the run fitted: the need
// is rounded up and the room down, so a need a little above the room (which
// rounded to the nearest gave "282 MiB, 282 MiB") stays the larger.
TEST(RefusalFiguresTest, NeedReadsLargerThanTheRoom)
{
    constexpr double MiB = 1048576.0;
    const struct {
        double needed, available; // MiB
        double shownNeeded, shownAvailable;
    } cases[] = {
        {281.7, 281.6, 282, 281}, {282.4, 281.6, 283, 281}, {282.0, 281.999, 282, 281}, {100.0, 0.5, 100, 0},
        {64.2, -20.0, 65, 0}, // less room than the program had mapped
    };
    for (const auto& c : cases) {
        RunOutcome outcome;
        outcome.bytesNeeded = c.needed * MiB;
        outcome.bytesAvailable = c.available * MiB;
        EXPECT_EQ(mebibytesNeeded(outcome), c.shownNeeded) << c.needed;
        EXPECT_EQ(mebibytesAvailable(outcome), c.shownAvailable) << c.available;
    }
}

} // namespace
