// The world variant: terrain that is the same world on every grid, water
// that reaches the sea, and the same bytes on any number of threads.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineTestHelpers.h"
#include "ParallelSweep.h"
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

} // namespace
