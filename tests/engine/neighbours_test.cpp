// Neighbour lists and move fractions: counts, symmetry, copies, the weight
// bands and the eastward bias across longitude 0.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "TestNames.h"
#include <zlib.h>

#include "EngineTestHelpers.h"
#include "Planet.h"
#include "Stages.h"

namespace {

// For grid size N the two counts add up to 10 * (N - 1) * (N - 1) + 2 points: N = 3 gives 42,
// which is 30 with six neighbours and 12 with five.
struct CountCase {
    int mapWidth;
    int gridSize;
    int withSix;
    int withFive;
};

class NeighbourCountTest : public ::testing::TestWithParam<CountCase> { };

TEST_P(NeighbourCountTest, TwelveVerticesHaveFiveAllOthersSix)
{
    const CountCase& c = GetParam();
    Planet planet;
    ASSERT_EQ(planet.configure(c.mapWidth, 1.0f), ConfigureResult::Ok);
    ASSERT_EQ(planet.gridSize, c.gridSize);
    int six = 0;
    int five = 0;
    // The totals come out only if the walk gives each point once. Visiting a shared edge point
    // again through another diamond would push the counts past the table's.
    for (const GridCoord& slot : walkOf(planet)) {
        GridCoord out[6];
        const int count = planet.neighboursOf(slot, out);
        // A comparison adds 1 or 0. A list of any other length is counted in neither total and so
        // shows up as a shortfall.
        six += count == 6;
        five += count == 5;
    }
    EXPECT_EQ(six, c.withSix);
    EXPECT_EQ(five, c.withFive);
}

INSTANTIATE_TEST_SUITE_P(Table, NeighbourCountTest,
    ::testing::Values(CountCase{3, 3, 30, 12}, CountCase{12, 5, 150, 12}, CountCase{24, 9, 10 * 64 + 2 - 12, 12}),
    NamedBy([](const CountCase& c) { return describe("width", c.mapWidth); }));

TEST(NeighboursOfTest, InteriorSlotInLatticeOrder)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    GridCoord out[6];
    ASSERT_EQ(planet.neighboursOf({3, 2, 2}, out), 6);
    // The order is part of what is tested. From (2, 2) the steps in x and y are (0, +1), (+1, +1),
    // (+1, 0), (0, -1), (-1, -1), (-1, 0). At N = 5 this slot is the middle of its diamond, so no
    // step leaves it.
    const GridCoord expected[6] = {{3, 2, 3}, {3, 3, 3}, {3, 3, 2}, {3, 2, 1}, {3, 1, 1}, {3, 1, 2}};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out[k], expected[k]) << k;
}

TEST(NeighboursOfTest, EdgeSlotCollectsAcrossTheDiamondEdgeWithoutRepeats)
{
    // N = 3: slot (0, 1, 2) is also (1, 0, 1). Diamond 1 offers four valid
    // neighbours; diamond 0 adds (0, 1, 1) and (0, 0, 1) and skips (0, 2, 2)
    // and (0, 0, 2), which are (1, 0, 0) and (1, 0, 2) again.
    Planet planet;
    ASSERT_EQ(planet.configure(3, 1.0f), ConfigureResult::Ok);
    GridCoord out[6];
    ASSERT_EQ(planet.neighboursOf({0, 1, 2}, out), 6);
    // The same step order, taken first from (1, 0, 1), where the two steps to x = -1 fall outside,
    // and then from (0, 1, 2), where the two steps to y = 3 do. That leaves four entries from
    // diamond 1 and two new ones from diamond 0.
    const GridCoord expected[6] = {{1, 0, 2}, {1, 1, 2}, {1, 1, 1}, {1, 0, 0}, {0, 1, 1}, {0, 0, 1}};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out[k], expected[k]) << k;
}

TEST(NeighboursOfTest, ListsAreMutualDistinctAndNeverTheSelf)
{
    Planet planet;
    ASSERT_EQ(planet.configure(24, 1.0f), ConfigureResult::Ok);
    for (const GridCoord& slot : walkOf(planet)) {
        GridCoord out[6];
        const int count = planet.neighboursOf(slot, out);
        for (int k = 0; k < count; ++k) {
            ASSERT_TRUE(planet.isValid(out[k]));
            // Compared as points, not as slots: two different coordinates can name the same point
            // on a diamond edge, and == would miss such a repeat.
            EXPECT_FALSE(planet.samePoint(slot, out[k]));
            for (int j = 0; j < k; ++j)
                EXPECT_FALSE(planet.samePoint(out[j], out[k]));
            // Looks for the way back from the neighbour's own list. The neighbour may list this
            // point under another diamond's coordinates, hence samePoint again.
            GridCoord back[6];
            const int backCount = planet.neighboursOf(out[k], back);
            bool found = false;
            for (int j = 0; j < backCount; ++j)
                found = found || planet.samePoint(back[j], slot);
            EXPECT_TRUE(found) << slot.diamond << "," << slot.x << "," << slot.y;
        }
    }
}

struct WeightCase {
    float dot;
    float weight;
};

class MoveWeightTest : public ::testing::TestWithParam<WeightCase> { };

TEST_P(MoveWeightTest, Bands)
{
    EXPECT_FLOAT_EQ(moveWeight(GetParam().dot), GetParam().weight) << GetParam().dot;
}

INSTANTIATE_TEST_SUITE_P(Table, MoveWeightTest,
    ::testing::Values(WeightCase{-1.0f, 0.1f}, WeightCase{-0.0001f, 0.1f}, WeightCase{0.0f, 0.1f},
        WeightCase{0.25f, 0.3f}, WeightCase{0.49f, 0.492f}, WeightCase{0.5f, 1.0f}, WeightCase{0.725f, 0.75f},
        WeightCase{0.95f, 0.5f}, WeightCase{0.96f, 1.0f}, WeightCase{1.0f, 1.0f}),
    NamedBy([](const WeightCase& c) { return describe("dot", c.dot); }));

// Builds the stored tables once per test for the width given as parameter. The planet is
// configured first because the tables are filled from its grid, and a failed assertion in SetUp
// keeps the test body from running.
class StoredNeighboursTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(planet.configure(GetParam(), 1.0f), ConfigureResult::Ok);
        prestoreNeighbours(planet, tables);
    }
    StoredNeighbours stored(const GridCoord& slot) const { return storedNeighbours(tables, planet, slot); }
    // Stored neighbours are record numbers. This turns one back into a slot, which may be a
    // different copy of the point from the one neighboursOf names.
    GridCoord slotOf(int record) const { return planet.coordOf(record); }
    Planet planet;
    GridTables tables;
};

TEST_P(StoredNeighboursTest, EveryCopyHoldsTheListOfNeighboursOf)
{
    for (const GridCoord& slot : walkOf(planet)) {
        GridCoord expected[6];
        const int count = planet.neighboursOf(slot, expected);
        // Room for five copies, as many as a pole has: one for each of the five diamonds that meet
        // there.
        GridCoord copies[5];
        const int copyCount = planet.copiesOf(slot, copies);
        for (int i = 0; i < copyCount; ++i) {
            const StoredNeighbours p = stored(copies[i]);
            ASSERT_EQ(p.count, count);
            // Compares addresses, not values: all copies of a point must share one set of
            // fractions.
            EXPECT_EQ(p.fractions, stored(slot).fractions);
            for (int k = 0; k < count; ++k)
                EXPECT_TRUE(planet.samePoint(slotOf(p.records[k]), expected[k])) << k;
        }
    }
}

TEST_P(StoredNeighboursTest, FractionsSumToOneAndNoneBelowTheFloor)
{
    for (const GridCoord& slot : walkOf(planet)) {
        const StoredNeighbours p = stored(slot);
        float sum = 0.0f;
        for (int k = 0; k < p.count; ++k) {
            ASSERT_TRUE(std::isfinite(p.fractions[k]));
            // The lowest share possible is the floor weight of 0.1 among six weights of at most
            // 1.0, so never below 0.1 / 6, about 0.0167. The last factor leaves room for rounding.
            EXPECT_GE(p.fractions[k], 0.1f / 6.0f * 0.99999f);
            sum += p.fractions[k];
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
    }
}

TEST_P(StoredNeighboursTest, PolesSpreadEvenlyAndArePassedTheSmallestShare)
{
    // The two poles, each named by one of its copies. With five equal weights every share is one
    // fifth.
    for (const GridCoord pole : {GridCoord{0, 0, planet.lastIndex}, GridCoord{5, planet.lastIndex, 0}}) {
        const StoredNeighbours p = stored(pole);
        ASSERT_EQ(p.count, 5);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(p.fractions[k], 0.2f);
            // The pole's neighbour sends it the weight of a dot of 0.
            const StoredNeighbours n = stored(slotOf(p.records[k]));
            // Exact equality works below because this value is picked from the same list it is
            // compared with. Other neighbours may tie with the pole for the smallest share.
            const float smallest = *std::min_element(n.fractions, n.fractions + n.count);
            int poles = 0;
            for (int j = 0; j < n.count; ++j) {
                if (planet.isPole(slotOf(n.records[j]))) {
                    EXPECT_EQ(n.fractions[j], smallest);
                    ++poles;
                }
            }
            // Shows that the inner check really ran, and that the neighbour lists the pole once
            // and not again through another copy.
            EXPECT_EQ(poles, 1);
        }
    }
}

TEST_P(StoredNeighboursTest, NeighboursAcrossLongitudeZeroLieWest)
{
    // Points just east of longitude 0 see neighbours at longitude near 1 as
    // western (the smallest share); points just west of it see neighbours
    // near 0 as eastern (more than the smallest share).
    int checked = 0;
    for (const GridCoord& slot : walkOf(planet)) {
        // A pole has no longitude of its own, so east and west mean nothing there.
        if (planet.isPole(slot))
            continue;
        const LatLon here = planet.latLonOf(slot);
        // Leaves out the tenth of the latitude range next to each pole, where meridians crowd
        // together and a neighbour can lie far off in longitude without the line at 0 being
        // crossed.
        if (here.latFraction > 0.9f || here.latFraction < 0.1f)
            continue;
        const StoredNeighbours p = stored(slot);
        const float smallest = *std::min_element(p.fractions, p.fractions + p.count);
        for (int k = 0; k < p.count; ++k) {
            const LatLon there = planet.latLonOf(slotOf(p.records[k]));
            // Here at 0.02 and there at 0.98, the plain difference of +0.96 would read as far
            // east, while the short way round is 0.04 west. A westward neighbour gets the floor
            // weight and thus the smallest share.
            if (here.lonFraction < 0.05f && there.lonFraction > 0.95f) {
                EXPECT_EQ(p.fractions[k], smallest);
                ++checked;
            } else if (here.lonFraction > 0.95f && there.lonFraction < 0.05f
                && std::fabs(there.latFraction - here.latFraction) < 0.01f) {
                // The eastward case is held to neighbours at nearly the same latitude, whose
                // direction is mostly east. One lying steeply north or south could be down at the
                // floor as well.
                EXPECT_GT(p.fractions[k], smallest);
                ++checked;
            }
        }
    }
    // Both checks sit behind conditions, so without this a grid with no pair across longitude 0
    // would pass untested.
    EXPECT_GT(checked, 0);
}

// N = 5, 33 and 257: at 257 the points next to the poles share the pole's
// map coordinates, and their directions to each other have length 0.
INSTANTIATE_TEST_SUITE_P(Sizes, StoredNeighboursTest, ::testing::Values(12, 100, 768),
    NamedBy([](int width) { return describe("width", width); }));

} // namespace

namespace {

// Returns void because ASSERT_EQ can only be used in a function that does. The planet has to be
// configured before its neighbours are stored.
void prestore(Planet& planet, GridTables& tables, int mapWidth)
{
    ASSERT_EQ(planet.configure(mapWidth, 1.0f), ConfigureResult::Ok);
    prestoreNeighbours(planet, tables);
}

} // namespace

// Lengths and the normalising factor are rounded to single precision before
// the components are scaled in single precision; a direction that lands right
// on the dot = 0.5 step of moveWeight shows which rounding was used.
TEST(MoveFractionPrecisionTest, PointOnTheWeightStep)
{
    Planet planet;
    GridTables tables;
    prestore(planet, tables, 256);
    const StoredNeighbours point = storedNeighbours(tables, planet, GridCoord{0, 41, 56});
    ASSERT_EQ(point.count, 6);
    // The last three shares stand for the floor weight of 0.1, so the first, five times as large,
    // has weight 0.5: its dot fell just under 0.5, where 0.1 + 0.8 * dot applies. Rounded up onto
    // the step it would weigh 1.0, its share would be about 0.476 and all the others would shrink.
    const float expected[6] = {0.312536508f, 0.399214f, 0.100727543f, 0.062507309f, 0.062507309f, 0.062507309f};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(point.fractions[k], expected[k]) << k;
}

// Checks every fraction bit for bit. A change in the last place, which EXPECT_FLOAT_EQ lets pass,
// changes the checksum.
TEST(MoveFractionPrecisionTest, EveryPointsFractionsArePinned)
{
    struct Pinned {
        int mapWidth;
        uLong crc;
    };
    static_assert(std::numeric_limits<float>::is_iec559, "the pinned bytes are IEEE single precision");
    for (const Pinned& pinned : {Pinned{16, 0xc2fe8954ul}, Pinned{512, 0x763f5e2eul}}) {
        Planet planet;
        GridTables tables;
        prestore(planet, tables, pinned.mapWidth);
        // zlib's starting value for a running checksum, which each point's bytes then extend.
        uLong crc = crc32(0L, Z_NULL, 0);
        for (const GridCoord& slot : walkOf(planet)) {
            // The checksum depends on the order of the walk as well as on the values. Only count
            // fractions go in, so a point with five neighbours adds 20 bytes and one with six adds
            // 24.
            const StoredNeighbours point = storedNeighbours(tables, planet, slot);
            // The pinned bytes are little-endian, as on every machine we build for.
            crc = crc32(crc, reinterpret_cast<const Bytef*>(point.fractions),
                static_cast<uInt>(sizeof(float) * static_cast<size_t>(point.count)));
        }
        // Strict equality is demanded here.
        EXPECT_EQ(crc, pinned.crc) << pinned.mapWidth << std::hex << " got " << crc;
    }
}
