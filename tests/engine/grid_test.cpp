// The grid: sizes, copies of shared points, the distinct-point walk and the
// mapping to the sphere.
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Planet.h"
#include "TestNames.h"

namespace {

// Checks the geometry the engine stands on: ten diamonds of N x N slots that cover a sphere, where
// slots on diamond borders stand for the same point. The size tests tie map width and zoom to N.
// The parameterised tests then go through all slots of small grids and compare copiesOf, the
// distinct-point walk and the edge propagation with each other. Further tests pin validity limits,
// map coordinates and positions on the unit sphere.
struct GridSizeCase {
    int mapWidth;
    float zoom;
    std::int64_t gridSize;
};

class GridSizeTest : public ::testing::TestWithParam<GridSizeCase> { };

TEST_P(GridSizeTest, FollowsTheWidthOverZoomRule)
{
    const GridSizeCase& c = GetParam();
    EXPECT_EQ(Planet::gridSizeFor(c.mapWidth, c.zoom), c.gridSize) << c.mapWidth << " / " << c.zoom;
}

// The sizes fit this rule: a quarter of width / zoom goes to the nearest power of two, the halfway
// point going up, and N is one more. 767 / 4 = 191.75 gives 128 and so 129; 768 / 4 = 192 lies
// halfway between 128 and 256 and gives 257. A result of 0 stands for a refused grid.
INSTANTIATE_TEST_SUITE_P(Table, GridSizeTest,
    ::testing::Values(GridSizeCase{512, 1.0f, 129}, GridSizeCase{767, 1.0f, 129}, GridSizeCase{768, 1.0f, 257},
        GridSizeCase{384, 1.0f, 129}, GridSizeCase{383, 1.0f, 65}, GridSizeCase{3, 1.0f, 3}, GridSizeCase{11, 1.0f, 3},
        GridSizeCase{12, 1.0f, 5}, GridSizeCase{24, 1.0f, 9}, GridSizeCase{1024, 2.0f, 129},
        GridSizeCase{1280, 1.67f, 129}, GridSizeCase{2048, 1.0f, 513},
        // Quotients below 3 take the smallest grid.
        GridSizeCase{1, 1.0f, 3}, GridSizeCase{2, 1.0f, 3}, GridSizeCase{100, 1000.0f, 3},
        // Grids whose records could not be numbered.
        GridSizeCase{2147483647, 1.0f, 0}, GridSizeCase{100000, 1.0f, 0}, GridSizeCase{512, 1e-30f, 0}),
    NamedBy([](const GridSizeCase& c) { return describe("width", c.mapWidth, "zoom", c.zoom); }));

TEST(PlanetTest, ConfigureSizesAndInitialisesTheRecords)
{
    Planet planet;
    ASSERT_EQ(planet.configure(512, 1.0f), ConfigureResult::Ok);
    EXPECT_EQ(planet.gridSize, 129);
    EXPECT_EQ(planet.pointsPerDiamond, 129 * 129);
    EXPECT_EQ(planet.lastIndex, 128);
    // One less than lastIndex. Within 0..128, index & 127 is zero just at 0 and 128, the two
    // border indexes.
    EXPECT_EQ(planet.edgeMask, 127);
    EXPECT_EQ(planet.gridStep, 1.0f / 128.0f);
    // 10 * 128 * 128 + 2: each diamond accounts for 128 * 128 points, and two more complete the
    // sphere.
    EXPECT_EQ(planet.distinctPointCount(), 163842);
    const SurfacePoint& p = planet.pointAt(7, 100, 3);
    EXPECT_EQ(p.soil, 0.05f);
    EXPECT_EQ(p.elevation, 0.0f);

    // After release the planet must look unconfigured again, with a null record pointer and zero
    // sizes.
    planet.release();
    EXPECT_EQ(planet.points, nullptr);
    EXPECT_EQ(planet.gridSize, 0);
    EXPECT_EQ(planet.gridStep, 0.0f);
}

// Two different refusals. The first width has no valid grid size at all. The second has one, and
// its 10 * 8193 * 8193 = 671252490 records still fit an int, so there the memory is what fails.
TEST(PlanetTest, ConfigureRefusesGridsThatCannotExistWithoutAllocating)
{
    Planet planet;
    EXPECT_EQ(planet.configure(2147483647, 1.0f), ConfigureResult::TooLarge);
    EXPECT_EQ(planet.points, nullptr);
    // N = 8193 would need about 90 GiB.
    EXPECT_EQ(planet.configure(30000, 1.0f), ConfigureResult::OutOfMemory);
    EXPECT_EQ(planet.points, nullptr);
    EXPECT_EQ(planet.gridSize, 0);
}

TEST(PlanetTest, VerticesAreUnitLengthAndPolesOnTheAxis)
{
    Planet planet;
    for (const Vec3& v : planet.vertices)
        EXPECT_NEAR(v.length(), 1.0, 1e-15);
    // The poles are compared exactly, while the lengths above may be off by a few rounding steps.
    EXPECT_EQ(planet.vertices[0].z, 1.0);
    EXPECT_EQ(planet.vertices[11].z, -1.0);
}

// Runs each test on a grid whose N is the test parameter.
class GridSizesTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // Width 12 * 2^k gives N = 2^(k+2) + 1 ... pick the width per N.
        const int n = GetParam();
        // Any parameter other than 3 or 5 falls through to width 24, which gives N = 9. The
        // assertion on gridSize below stops a new parameter that has no matching width.
        const int width = n == 3 ? 6 : n == 5 ? 12 : 24;
        ASSERT_EQ(planet.configure(width, 1.0f), ConfigureResult::Ok);
        ASSERT_EQ(planet.gridSize, n);
    }

    // Lists all 10 * N * N slots, so a shared point appears once per copy: for N = 3 that is 90
    // slots for 42 points.
    std::vector<GridCoord> allSlots() const
    {
        std::vector<GridCoord> slots;
        for (int d = 0; d < 10; ++d)
            for (int y = 0; y < planet.gridSize; ++y)
                for (int x = 0; x < planet.gridSize; ++x)
                    slots.push_back({d, x, y});
        return slots;
    }

    // A set drops repeats, so comparing its size with count reveals a duplicated copy. It also
    // makes two lists comparable whatever their order, and its first element is the smallest copy.
    static std::set<std::tuple<int, int, int>> asSet(const GridCoord* copies, int count)
    {
        std::set<std::tuple<int, int, int>> set;
        for (int i = 0; i < count; ++i)
            set.insert({copies[i].diamond, copies[i].x, copies[i].y});
        return set;
    }

    Planet planet;
};

TEST_P(GridSizesTest, CopiesShareOnePositionAndOneList)
{
    for (const GridCoord& slot : allSlots()) {
        GridCoord copies[5];
        const int count = planet.copiesOf(slot, copies);
        const auto set = asSet(copies, count);
        ASSERT_EQ(static_cast<int>(set.size()), count) << "repeated copy";
        ASSERT_TRUE(set.count({slot.diamond, slot.x, slot.y})) << "a slot is its own copy";
        const bool corner = (slot.x == 0 || slot.x == planet.lastIndex) && (slot.y == 0 || slot.y == planet.lastIndex);
        // The pole test must come before the corner test, because a pole slot is a corner too. The
        // numbers add up: ten diamonds have 40 corner slots, which are 2 poles * 5 plus 10 other
        // vertices * 3.
        const int expected = !planet.isEdgePoint(slot) ? 1 : planet.isPole(slot) ? 5 : corner ? 3 : 2;
        ASSERT_EQ(count, expected) << slot.diamond << "," << slot.x << "," << slot.y;

        const Vec3 here = planet.positionOf(GridSample::from(slot));
        const LatLon mapHere = planet.latLonOf(slot);
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(planet.isValid(copies[i]));
            const Vec3 there = planet.positionOf(GridSample::from(copies[i]));
            // Copies lie on different diamonds, so their positions may be computed from different
            // vertices and differ by rounding. The map fractions below get no such tolerance.
            ASSERT_NEAR((here - there).length(), 0.0, 1e-12);
            // Map positions agree to the bit, so files can name a point by
            // them whichever copy a stage went through.
            const LatLon mapThere = planet.latLonOf(copies[i]);
            ASSERT_EQ(mapThere.latFraction, mapHere.latFraction);
            ASSERT_EQ(mapThere.lonFraction, mapHere.lonFraction);
            GridCoord again[5];
            const int againCount = planet.copiesOf(copies[i], again);
            // Asking from any copy must give the same set, otherwise a store through one slot
            // could miss slots that another one reaches.
            ASSERT_EQ(asSet(again, againCount), set);
            ASSERT_TRUE(planet.samePoint(slot, copies[i]));
        }
    }
}

TEST_P(GridSizesTest, WalkVisitsEveryDistinctPointOnce)
{
    // Key every slot by its smallest copy, so equal keys mean one sphere point.
    auto key = [&](const GridCoord& slot) {
        // All copies of a point produce the same set, so its smallest element is the same key from
        // whichever slot the walk picks.
        GridCoord copies[5];
        const int count = planet.copiesOf(slot, copies);
        return *asSet(copies, count).begin();
    };
    std::set<std::tuple<int, int, int>> seen;
    UniquePointIterator walk(planet);
    GridCoord slot;
    int visited = 0;
    while (walk.next(slot)) {
        ASSERT_TRUE(planet.isValid(slot));
        // insert reports false in second when the key is already present, which means the walk
        // reached the point through another copy.
        ASSERT_TRUE(seen.insert(key(slot)).second) << "point visited twice";
        ++visited;
    }
    // For N = 3, L is 2 and the walk must make 42 visits.
    const int L = planet.lastIndex;
    EXPECT_EQ(visited, 10 * L * L + 2);
    EXPECT_EQ(visited, planet.distinctPointCount());
    std::set<std::tuple<int, int, int>> all;
    for (const GridCoord& s : allSlots())
        all.insert(key(s));
    // Compares with the keys of all slots, so a point left out by the walk is caught as well as
    // one that should not exist.
    EXPECT_EQ(seen, all);
    EXPECT_FALSE(walk.next(slot)) << "the walk stays done";
}

TEST_P(GridSizesTest, WalkRunsSpellOutTheWalk)
{
    std::vector<GridCoord> runs;
    // Both ends of a run are included, so xFirst == xLast is a run of one slot.
    forEachWalkRun(planet.lastIndex, [&](int diamond, int y, int xFirst, int xLast) {
        for (int x = xFirst; x <= xLast; ++x)
            runs.push_back({diamond, x, y});
    });
    std::vector<GridCoord> walked;
    UniquePointIterator walk(planet);
    GridCoord slot;
    while (walk.next(slot))
        walked.push_back(slot);
    // Vectors compare element by element, so the runs must give the same slots in the same order
    // as the iterator.
    EXPECT_EQ(runs, walked);
}

TEST_P(GridSizesTest, StoreEverywhereAndPropagateEdgeKeepCopiesEqual)
{
    int marker = 1;
    for (const GridCoord& slot : allSlots()) {
        SurfacePoint record = planet.pointAt(slot);
        // The growing marker gives each store a new value, so a copy that kept an older one cannot
        // pass. Shared points are written once through each of their slots.
        record.elevation = static_cast<float>(marker++);
        planet.storeEverywhere(record, slot);
        GridCoord copies[5];
        const int count = planet.copiesOf(slot, copies);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(planet.pointAt(copies[i]).elevation, record.elevation);
    }

    // An edge written on one diamond only reaches the others through propagation.
    const int L = planet.lastIndex;
    // Corners are left out, because they have three or five copies while inner edge slots have
    // two. The value depends on i, so an edge copied in the wrong direction would show on grids
    // with more than one inner slot.
    for (int i = 1; i < L; ++i)
        planet.pointAt(3, L, i).roughness = 0.5f + static_cast<float>(i);
    planet.propagateEdge(3, 1);
    for (int i = 1; i < L; ++i) {
        GridCoord copies[5];
        const int count = planet.copiesOf({3, L, i}, copies);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(planet.pointAt(copies[0]).roughness, 0.5f + static_cast<float>(i));
    }
}

INSTANTIATE_TEST_SUITE_P(N, GridSizesTest, ::testing::Values(3, 5, 9), NamedBy([](int n) { return describe("N", n); }));

// With N = 3, a diamond has nine slots; (1, 1) is the one that touches no border.
TEST(PlanetTest, SmallestGridHasEightEdgeSlotsAndOneInteriorPerDiamond)
{
    Planet planet;
    ASSERT_EQ(planet.configure(6, 1.0f), ConfigureResult::Ok);
    for (int d = 0; d < 10; ++d) {
        int interior = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                interior += planet.isEdgePoint({d, x, y}) ? 0 : 1;
        EXPECT_EQ(interior, 1);
        EXPECT_FALSE(planet.isEdgePoint({d, 1, 1}));
    }
}

TEST(PlanetTest, ValidityChecksEveryCoordinate)
{
    Planet planet;
    // Width 12 gives N = 5, so x and y run from 0 to 4 and diamonds from 0 to 9. Each refused slot
    // below breaks a single limit.
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    EXPECT_TRUE(planet.isValid({0, 0, 0}));
    EXPECT_TRUE(planet.isValid({9, 4, 4}));
    EXPECT_FALSE(planet.isValid({10, 0, 0}));
    EXPECT_FALSE(planet.isValid({-1, 0, 0}));
    EXPECT_FALSE(planet.isValid({0, 5, 0}));
    EXPECT_FALSE(planet.isValid({0, 0, -1}));
}

TEST(PlanetTest, MapCoordinatesOfPolesAndFirstVertex)
{
    Planet planet;
    ASSERT_EQ(planet.configure(24, 1.0f), ConfigureResult::Ok);
    const int L = planet.lastIndex;
    for (int d = 0; d < 5; ++d) {
        // The north pole is slot (0, L) of diamonds 0 to 4 and the south pole slot (L, 0) of
        // diamonds 5 to 9. Longitude has no meaning at a pole, so it is fixed at exactly 0 for
        // each copy.
        const LatLon north = planet.latLonOf(GridCoord{d, 0, L});
        EXPECT_EQ(north.latFraction, 1.0f);
        EXPECT_EQ(north.lonFraction, 0.0f);
        const LatLon south = planet.latLonOf(GridCoord{d + 5, L, 0});
        EXPECT_EQ(south.latFraction, 0.0f);
        EXPECT_EQ(south.lonFraction, 0.0f);
    }
    // Slot (0, 0, 0) is vertex 1, on longitude 0 in the northern ring.
    const LatLon vertex1 = planet.latLonOf(GridCoord{0, 0, 0});
    // Latitude maps to 0.5 + latitude / pi. The northern ring lies at asin(1 / sqrt(5)), about
    // 26.57 degrees, which gives about 0.6476.
    EXPECT_NEAR(vertex1.latFraction, 0.5 + std::asin(1.0 / std::sqrt(5.0)) / 3.141592653589793, 1e-6);
    EXPECT_NEAR(vertex1.lonFraction, 0.0, 1e-6);
    // Longitudes stay in 0..1 everywhere.
    for (int d = 0; d < 10; ++d)
        for (int y = 0; y <= L; ++y)
            for (int x = 0; x <= L; ++x) {
                const LatLon p = planet.latLonOf(GridCoord{d, x, y});
                // Both limits are included: the poles reach latitude fractions 0 and 1 exactly.
                ASSERT_GE(p.lonFraction, 0.0f);
                ASSERT_LE(p.lonFraction, 1.0f);
                ASSERT_GE(p.latFraction, 0.0f);
                ASSERT_LE(p.latFraction, 1.0f);
            }
}

TEST(PlanetTest, PositionsAreOnTheUnitSphereInsideTheirFace)
{
    Planet planet;
    ASSERT_EQ(planet.configure(24, 1.0f), ConfigureResult::Ok);
    // L is 8 here, so (4, 4) is the middle slot of diamond 2.
    const Vec3 centre = planet.positionOf(GridSample{2, 4, 4, 0.0f, 0.0f});
    EXPECT_NEAR(centre.length(), 1.0, 1e-15);
    // Corners of a diamond are its vertices.
    const int L = planet.lastIndex;
    const Vec3 corner1 = planet.positionOf(GridSample{2, L, L, 0.0f, 0.0f});
    // Corner number 1 is slot (L, L), so that position must fall on the vertex listed there, apart
    // from rounding.
    const Vec3 v = planet.vertices[planet.diamondCorners[2][1]];
    EXPECT_NEAR((corner1 - v).length(), 0.0, 1e-15);
}

} // namespace
