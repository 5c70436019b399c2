// Whole generations: the same seed gives the same bytes, with or without a
// progress callback and whatever the number of threads; the two builds
// differ; two planets made at once on two threads are those of lone runs;
// and extreme settings never let a NaN or an infinity through.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestHelpers.h"
#include "LargeBlock.h"
#include "ParallelSweep.h"
#include "RandomSource.h"
#include "Stages.h"
#include "TestNames.h"

namespace {

struct Generated {
    std::vector<SurfacePoint> points;
    PlanetParams params;
    float flowLow = 0.0f;
    float flowHigh = 0.0f;
};

void ignoreProgress(float, const char*) { }

void generate(Generated& out, int mapWidth, std::uint32_t seed, EngineVariant variant, ProgressCallback progress,
    void (*settings)(PlanetParams&) = nullptr)
{
    Planet planet;
    ASSERT_EQ(planet.configure(mapWidth, 1.0f), ConfigureResult::Ok);
    out.params.moistureDraw = 0.02f;
    out.params.variant = variant;
    out.params.turns = 3;
    if (settings)
        settings(out.params);
    planet.random.seedRandom(seed);
    ASSERT_TRUE(planet.generate(out.params, progress));
    out.points.assign(planet.points, planet.points + planet.recordCount());
    out.flowLow = out.params.riverFlowLow;
    out.flowHigh = out.params.riverFlowHigh;
    EXPECT_TRUE(copiesAgree(planet));
}

bool sameOutputs(const Generated& a, const Generated& b)
{
    const PlanetParams& p = a.params;
    const PlanetParams& q = b.params;
    return a.points.size() == b.points.size()
        && std::memcmp(a.points.data(), b.points.data(), sizeof(SurfacePoint) * a.points.size()) == 0
        && p.elevationLow == q.elevationLow && p.elevationHigh == q.elevationHigh && p.seaLevel == q.seaLevel
        && p.waterFlowing == q.waterFlowing && p.rainfall == q.rainfall && p.temperatureLow == q.temperatureLow
        && p.temperatureHigh == q.temperatureHigh && p.tileElevDiff == q.tileElevDiff
        && p.moisturePool == q.moisturePool && p.riverList.count == q.riverList.count
        && std::memcmp(p.riverList.items, q.riverList.items, sizeof(RiverVertex) * p.riverList.count) == 0
        && p.iterationList.count == q.iterationList.count
        && std::memcmp(p.iterationList.items, q.iterationList.items, sizeof(int) * p.iterationList.count) == 0
        && a.flowLow == b.flowLow && a.flowHigh == b.flowHigh;
}

TEST(GenerationTest, SameSeedSameBytesWithOrWithoutProgress)
{
    for (const EngineVariant variant : {EngineVariant::Console, EngineVariant::Desktop}) {
        Generated a;
        Generated b;
        generate(a, 100, 19800518, variant, nullptr);
        generate(b, 100, 19800518, variant, ignoreProgress);
        EXPECT_TRUE(sameOutputs(a, b));
        EXPECT_GT(a.params.riverList.count, 0);
    }
    Generated other;
    Generated first;
    generate(first, 100, 19800518, EngineVariant::Console, nullptr);
    generate(other, 100, 1, EngineVariant::Console, nullptr);
    EXPECT_FALSE(sameOutputs(first, other));
}

// Planets generated at once on two threads share nothing: each gives the
// bytes of a lone run and hears only its own progress reports.
TEST(GenerationTest, TwoPlanetsAtOnceGiveTheBytesOfLoneRuns)
{
    struct Job {
        std::uint32_t seed;
        EngineVariant variant;
    };
    const Job jobs[2] = {{19800518, EngineVariant::Console}, {7, EngineVariant::Desktop}};
    using Reports = std::vector<std::pair<float, std::string>>;
    const auto recorder = [](Reports& into) {
        return [&into](float fraction, const char* message) { into.emplace_back(fraction, message); };
    };
    Generated lone[2];
    Reports loneReports[2];
    for (int i = 0; i < 2; ++i)
        generate(lone[i], 200, jobs[i].seed, jobs[i].variant, recorder(loneReports[i]));
    ASSERT_FALSE(sameOutputs(lone[0], lone[1]));

    for (int round = 0; round < 3; ++round) {
        Generated together[2];
        Reports togetherReports[2];
        std::atomic<int> ready{0};
        const auto work = [&](int i) {
            ready.fetch_add(1);
            while (ready.load() < 2) { } // start both at the same moment
            generate(together[i], 200, jobs[i].seed, jobs[i].variant, recorder(togetherReports[i]));
        };
        std::thread other(work, 1);
        work(0);
        other.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(sameOutputs(together[i], lone[i])) << "planet " << i << ", round " << round;
            EXPECT_EQ(togetherReports[i], loneReports[i]) << "planet " << i << ", round " << round;
        }
    }
}

std::uint64_t hashBytes(const void* data, size_t size, std::uint64_t hash = 1469598103934665603ull)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// A record's bytes followed by stage 0's results for its point: the
// neighbour count, the six neighbour slots and the six move fractions, zero
// past the count. Hashing these pins the neighbour stage's values and their
// precision together with the planet.
struct RecordWithNeighbours {
    SurfacePoint values;
    int neighbourCount = 0;
    GridCoord neighbours[6] = {};
    float moveFractions[6] = {};
};
static_assert(sizeof(RecordWithNeighbours) == 136, "no padding between the pinned bytes");

std::vector<RecordWithNeighbours> withNeighbours(const Generated& g, int mapWidth)
{
    // The neighbours depend on the grid alone.
    Planet grid;
    EXPECT_EQ(grid.configure(mapWidth, 1.0f), ConfigureResult::Ok);
    GridTables tables;
    prestoreNeighbours(grid, tables);
    std::vector<RecordWithNeighbours> records(g.points.size());
    for (int r = 0; r < grid.recordCount(); ++r) {
        RecordWithNeighbours& record = records[static_cast<size_t>(r)];
        record.values = g.points[static_cast<size_t>(r)];
        // Every copy carries the list of the point's owning slot.
        record.neighbourCount = grid.neighboursOf(grid.coordOf(tables.ownerOfRecord(r)), record.neighbours);
        const float* fractions = tables.moveFractionsOf(r);
        std::copy(fractions, fractions + record.neighbourCount, record.moveFractions);
    }
    return records;
}

// The bytes of one planet per build, pinned: a change here changes the
// planet every user gets from the same seed.
TEST(GenerationTest, SeedGivesTheSamePlanetAsBefore)
{
    struct Pinned {
        EngineVariant variant;
        std::uint64_t hash;
        int riverEntries;
    };
    for (const Pinned& pinned : {Pinned{EngineVariant::Console, 0x6a0af855fc33d5f1ull, 274},
             Pinned{EngineVariant::Desktop, 0x9b36576d1c76ac41ull, 274}}) {
        Generated g;
        generate(g, 100, 19800518, pinned.variant, nullptr, [](PlanetParams& p) { p.turns = 10; });
        const PlanetParams& p = g.params;
        const std::vector<RecordWithNeighbours> records = withNeighbours(g, 100);
        std::uint64_t hash = hashBytes(records.data(), sizeof(RecordWithNeighbours) * records.size());
        hash = hashBytes(p.riverList.items, sizeof(RiverVertex) * p.riverList.count, hash);
        hash = hashBytes(p.iterationList.items, sizeof(int) * p.iterationList.count, hash);
        const float outputs[] = {p.elevationLow, p.elevationHigh, p.seaLevel, p.waterFlowing, p.rainfall,
            p.temperatureLow, p.temperatureHigh, p.tileElevDiff, p.moisturePool, g.flowLow, g.flowHigh};
        hash = hashBytes(outputs, sizeof outputs, hash);
        EXPECT_EQ(hash, pinned.hash) << std::hex << hash;
        EXPECT_EQ(p.riverList.count, pinned.riverEntries);
    }
}

TEST(GenerationTest, BuildsDifferOnlyFromTheTemperaturesOn)
{
    Generated console;
    Generated desktop;
    generate(console, 100, 7, EngineVariant::Console, nullptr);
    generate(desktop, 100, 7, EngineVariant::Desktop, nullptr);
    EXPECT_EQ(console.params.seaLevel, desktop.params.seaLevel);
    EXPECT_EQ(console.params.elevationHigh, desktop.params.elevationHigh);
    EXPECT_FALSE(sameOutputs(console, desktop));
}

TEST(GenerationTest, ThreadCountChangesNothing)
{
    Generated one;
    Generated three;
    sweepSharing.smallestPart = 1;
    sweepSharing.threads = 1;
    generate(one, 100, 99, EngineVariant::Console, nullptr);
    sweepSharing.threads = 3;
    generate(three, 100, 99, EngineVariant::Console, nullptr);
    sweepSharing.threads = 0;
    sweepSharing.smallestPart = 16384;
    EXPECT_TRUE(sameOutputs(one, three));
}

bool finite(float v)
{
    return std::isfinite(v);
}

// Settings that make divisions by the land's height range, a bin width or
// a histogram span degenerate.
struct ExtremeCase {
    const char* name;
    void (*settings)(PlanetParams&);
};

class FinitenessTest : public ::testing::TestWithParam<ExtremeCase> { };

TEST_P(FinitenessTest, NoNaNOrInfinityAnywhere)
{
    for (const EngineVariant variant : {EngineVariant::Console, EngineVariant::Desktop}) {
        Generated g;
        generate(g, 60, 5, variant, nullptr, GetParam().settings);
        const PlanetParams& p = g.params;
        for (float v : {p.elevationLow, p.elevationHigh, p.seaLevel, p.waterFlowing, p.rainfall, p.temperatureLow,
                 p.temperatureHigh, p.tileElevDiff, p.moisturePool, g.flowLow, g.flowHigh})
            EXPECT_TRUE(finite(v)) << GetParam().name;
        for (const SurfacePoint& s : g.points)
            for (float v : {s.roughness, s.elevation, s.temperature, s.moisture, s.incomingMoisture, s.rainfall,
                     s.waterDepth, s.waterFlow, s.soil})
                ASSERT_TRUE(finite(v)) << GetParam().name;
        for (const RiverVertex& r : p.riverList)
            ASSERT_TRUE(finite(r.lonFraction) && finite(r.latFraction) && finite(r.flow)) << GetParam().name;
        EXPECT_EQ(p.riverList.count % 2, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FinitenessTest,
    ::testing::Values(ExtremeCase{"flat",
                          [](PlanetParams& p) {
                              p.ratio = 0.0f;
                              p.shareCap = 1e-30f;
                          }},
        ExtremeCase{"no land", [](PlanetParams& p) { p.seaFraction = 1.0f; }},
        ExtremeCase{"land below 0 percent", [](PlanetParams& p) { p.seaFraction = 1.5f; }},
        ExtremeCase{"all land", [](PlanetParams& p) { p.seaFraction = -0.5f; }},
        ExtremeCase{"one turn, every land point a river",
            [](PlanetParams& p) {
                p.turns = 1;
                p.riverFraction = 1e30f;
            }},
        ExtremeCase{"no rivers", [](PlanetParams& p) { p.riverFraction = 0.0f; }},
        ExtremeCase{"huge ratio", [](PlanetParams& p) { p.ratio = 1e30f; }},
        // Vertex elevations near the largest float: their sums would overflow.
        ExtremeCase{"ratio near the largest float", [](PlanetParams& p) { p.ratio = 3e38f; }},
        ExtremeCase{"negative ratio near the largest float",
            [](PlanetParams& p) {
                p.ratio = -3e38f;
                p.seaFraction = 0.0f;
            }},
        ExtremeCase{"flat without land",
            [](PlanetParams& p) {
                p.ratio = 0.0f;
                p.shareCap = 1e-30f;
                p.seaFraction = 1.0f;
                p.turns = 1;
            }}),
    [](const ::testing::TestParamInfo<ExtremeCase>& caseInfo) {
        std::string name = caseInfo.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace

namespace {

class MemoryFigureTest : public ::testing::TestWithParam<int> { };

// Planet::bytesNeeded is what the check before a run asks for: it must be
// what a generation holds at its peak in large blocks, to the byte, or the
// check refuses planets that fit or lets through ones that do not.
TEST_P(MemoryFigureTest, FigureIsTheHighWaterMarkOfAGeneration)
{
    const std::size_t before = largeBlockBytesInUse();
    resetLargeBlockHighWater();
    {
        Planet planet;
        ASSERT_EQ(planet.configure(GetParam(), 1.0f), ConfigureResult::Ok);
        PlanetParams params;
        params.moistureDraw = 0.02f;
        params.turns = 2;
        planet.random.seedRandom(5);
        ASSERT_TRUE(planet.generate(params, nullptr));
        EXPECT_EQ(static_cast<double>(largeBlockHighWater() - before), Planet::bytesNeeded(planet.gridSize))
            << planet.gridSize;
    }
    EXPECT_EQ(largeBlockBytesInUse(), before);
}

// N = 17, 129 and 257: the small tables' whole pages matter most on the
// small grid, the 2 MB pages on the larger ones.
INSTANTIATE_TEST_SUITE_P(Sizes, MemoryFigureTest, ::testing::Values(48, 512, 1024),
    NamedBy([](int width) { return describe("width", width); }));

} // namespace
