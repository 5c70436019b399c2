// The world variant: terrain that is the same world on every grid, water
// that reaches the sea, and the same bytes on any number of threads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestHelpers.h"
#include "ParallelSweep.h"
#include "RandomSource.h"
#include "RiverRule.h"
#include "Stages.h"
#include "WorldStages.h"

namespace {

// The smallest map width of a grid of N at zoom 1: the quotient 3 (N - 1).
int widthFor(int gridSize)
{
    return 3 * (gridSize - 1);
}

void buildTerrain(Planet& planet, int gridSize, std::uint32_t seed)
{
    ASSERT_EQ(planet.configure(widthFor(gridSize), 1.0f), ConfigureResult::Ok);
    ASSERT_EQ(planet.gridSize, gridSize);
    PlanetParams params;
    params.seed = seed;
    for (int field = 0; field < 3; ++field)
        ASSERT_TRUE(buildWorldField(planet, static_cast<FractalField>(field), params));
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct GridPair {
    int coarse;
    int fine;
};

class SharedLatticeTest : public testing::TestWithParam<GridPair> { };

// Strict equality is demanded here: every slot (x, y) of the grid of N is
// the slot (2x, 2y) of the grid of 2N - 1, and holds the very same bits.
TEST_P(SharedLatticeTest, SharedPointsHoldTheSameBits)
{
    const GridPair pair = GetParam();
    Planet coarse;
    Planet fine;
    buildTerrain(coarse, pair.coarse, 19800518);
    buildTerrain(fine, pair.fine, 19800518);
    int differing = 0;
    for (int d = 0; d < 10; ++d)
        for (int y = 0; y < coarse.gridSize; ++y)
            for (int x = 0; x < coarse.gridSize; ++x) {
                const SurfacePoint& a = coarse.pointAt(d, x, y);
                const SurfacePoint& b = fine.pointAt(d, 2 * x, 2 * y);
                differing += !sameBits(a.roughness, b.roughness) || !sameBits(a.elevation, b.elevation)
                    || !sameBits(a.temperature, b.temperature);
            }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(copiesAgree(fine));
    // The finer grid's own points are new values, not copies of a neighbour.
    EXPECT_FALSE(sameBits(fine.pointAt(0, 1, 1).elevation, fine.pointAt(0, 0, 0).elevation));
}

std::string pairName(const testing::TestParamInfo<GridPair>& pair)
{
    char name[32];
    std::snprintf(name, sizeof name, "N%dand%d", pair.param.coarse, pair.param.fine);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Grids, SharedLatticeTest,
    testing::Values(GridPair{5, 9}, GridPair{9, 17}, GridPair{17, 33}, GridPair{513, 1025}), pairName);

TEST(WorldTerrainTest, SeedsAndFieldsDrawApart)
{
    Planet a;
    Planet b;
    buildTerrain(a, 17, 1);
    buildTerrain(b, 17, 2);
    int same = 0;
    int roughLikeTemperature = 0;
    for (int r = 0; r < a.recordCount(); ++r) {
        same += sameBits(a.points[r].elevation, b.points[r].elevation);
        roughLikeTemperature += sameBits(a.points[r].roughness * 20.0f - 10.0f, a.points[r].temperature);
    }
    EXPECT_LT(same, a.recordCount() / 100);
    EXPECT_LT(roughLikeTemperature, a.recordCount() / 100);
}

// A whole world generation, its records and outputs kept.
struct World {
    std::vector<SurfacePoint> points;
    PlanetParams params;
    int gridSize = 0;
};

void generateWorld(World& out, int mapWidth, std::uint32_t seed, int turns = 12)
{
    Planet planet;
    ASSERT_EQ(planet.configure(mapWidth, 1.0f), ConfigureResult::Ok);
    out.params.variant = EngineVariant::World;
    out.params.moistureDraw = 0.02f;
    out.params.seed = seed;
    out.params.turns = turns;
    ASSERT_TRUE(planet.generate(out.params, nullptr));
    out.points.assign(planet.points, planet.points + planet.recordCount());
    out.gridSize = planet.gridSize;
    EXPECT_TRUE(copiesAgree(planet));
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

std::uint64_t hashOf(const World& w)
{
    const PlanetParams& p = w.params;
    std::uint64_t hash = hashBytes(w.points.data(), sizeof(SurfacePoint) * w.points.size());
    hash = hashBytes(p.riverList.items, sizeof(RiverVertex) * static_cast<size_t>(p.riverList.count), hash);
    const float outputs[] = {p.elevationLow, p.elevationHigh, p.seaLevel, p.waterFlowing, p.rainfall, p.temperatureLow,
        p.temperatureHigh, p.tileElevDiff, p.riverFlowLow, p.riverFlowHigh};
    return hashBytes(outputs, sizeof outputs, hash);
}

// A planet on a grid of its own size, for the grid operations on a world's
// records.
struct Shape {
    Planet planet;
    explicit Shape(const World& w)
    {
        EXPECT_EQ(planet.configure(widthFor(w.gridSize), 1.0f), ConfigureResult::Ok);
        std::copy(w.points.begin(), w.points.end(), planet.points);
    }
};

TEST(WorldGenerationTest, WaterRunsFromEveryLandPointToTheSea)
{
    World w;
    generateWorld(w, 384, 19800518); // N = 129
    Shape shape(w);
    const Planet& planet = shape.planet;
    const float sea = w.params.seaLevel;
    int land = 0;
    int stuck = 0;
    int flowShrinks = 0;
    for (const GridCoord& start : walkOf(planet)) {
        if (planet.pointAt(start).elevation < sea)
            continue;
        ++land;
        // Down the lowest neighbours, as the water and the rivers go: every
        // step strictly lower, so the walk ends, and at the sea.
        GridCoord at = start;
        for (int steps = 0; planet.pointAt(at).elevation >= sea; ++steps) {
            GridCoord around[6];
            const int count = planet.neighboursOf(at, around);
            const int k
                = lowestNeighbour(around, count, [&](const GridCoord& c) { return planet.pointAt(c).elevation; });
            if (!(planet.pointAt(around[k]).elevation < planet.pointAt(at).elevation) || steps > 100000) {
                ++stuck;
                break;
            }
            if (planet.pointAt(around[k]).elevation >= sea
                && planet.pointAt(around[k]).waterFlow < planet.pointAt(at).waterFlow)
                ++flowShrinks;
            at = around[k];
        }
    }
    EXPECT_GT(land, planet.distinctPointCount() / 5);
    EXPECT_EQ(stuck, 0);
    // Downstream a point carries all that runs into it and its own rain.
    EXPECT_EQ(flowShrinks, 0);
    EXPECT_GT(w.params.riverList.count, 0);
}

TEST(WorldGenerationTest, SameBytesOnOneAndThreeThreads)
{
    World one;
    World three;
    sweepSharing.smallestPart = 64;
    sweepSharing.threads = 1;
    generateWorld(one, 384, 7);
    sweepSharing.threads = 3;
    generateWorld(three, 384, 7);
    sweepSharing.threads = 0;
    sweepSharing.smallestPart = 16384;
    EXPECT_EQ(hashOf(one), hashOf(three));
}

// The bytes of the world variant's default planet at two sizes, pinned: a
// change here changes the planet every geoweave user gets from a seed.
TEST(WorldGenerationTest, SeedGivesTheSameWorldAsBefore)
{
    struct Pinned {
        int width;
        std::uint64_t hash;
        int riverEntries;
    };
    for (const Pinned& pinned : {Pinned{96, 0x8d795868b46e5356ull, 2480}, Pinned{768, 0x89b7d16c7a7c15f5ull, 10624}}) {
        World w;
        generateWorld(w, pinned.width, 19800518, 30);
        SCOPED_TRACE(pinned.width);
        EXPECT_EQ(hashOf(w), pinned.hash) << std::hex << hashOf(w);
        EXPECT_EQ(w.params.riverList.count, pinned.riverEntries);
    }
}

// Local contrast of a field on the grid: |v - mean of v and its neighbours|,
// averaged over the points within one lattice step of an icosahedron edge
// (a diamond's border or its diagonal x = y) and over those three to six
// steps away, between 60 S and 60 N; the seam figure is their quotient.
double seamFigure(const Planet& planet, float SurfacePoint::*field)
{
    const int L = planet.lastIndex;
    double near = 0.0;
    double far = 0.0;
    int nearCount = 0;
    int farCount = 0;
    for (const GridCoord& slot : walkOf(planet)) {
        const float lat = planet.latLonOf(slot).latFraction;
        if (lat < 1.0f / 6.0f || lat > 5.0f / 6.0f)
            continue;
        const int distance = std::min({slot.x, slot.y, L - slot.x, L - slot.y, std::abs(slot.x - slot.y)});
        if (distance > 1 && (distance < 3 || distance > 6))
            continue;
        GridCoord around[6];
        const int count = planet.neighboursOf(slot, around);
        double mean = planet.pointAt(slot).*field;
        for (int k = 0; k < count; ++k)
            mean += planet.pointAt(around[k]).*field;
        mean /= count + 1;
        const double contrast = std::fabs(planet.pointAt(slot).*field - mean);
        if (distance <= 1) {
            near += contrast;
            ++nearCount;
        } else {
            far += contrast;
            ++farCount;
        }
    }
    return (near / nearCount) / (far / farCount);
}

TEST(WorldWeatherTest, IcosahedronEdgesDoNotShowInMoistureAndRain)
{
    World w;
    generateWorld(w, 768, 19800518, 30); // N = 257, the weather grid itself
    Shape shape(w);
    EXPECT_LE(seamFigure(shape.planet, &SurfacePoint::moisture), 1.15);
    EXPECT_LE(seamFigure(shape.planet, &SurfacePoint::rainfall), 1.15);

    // The console variant's turns on the same grid show the edges: the figure the
    // balanced move fractions take away.
    Planet console;
    ASSERT_EQ(console.configure(768, 1.0f), ConfigureResult::Ok);
    PlanetParams params;
    params.moistureDraw = 0.02f;
    console.random.seedRandom(19800518);
    ASSERT_TRUE(console.generate(params, nullptr));
    EXPECT_GT(seamFigure(console, &SurfacePoint::moisture), 1.5);
}

} // namespace
