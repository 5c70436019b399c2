// Map sampling: diamond coordinates, the estimate, the exact location and the
// interpolation of grid records.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "DirectionTable.h"
#include "MapRenderer.h"
#include "Planet.h"
#include "SampleGrid.h"

namespace {

// configure(32, 1) gives N = 9, configure(16, 1) gives N = 5.
constexpr int WidthForN9 = 32;
constexpr int WidthForN5 = 16;

TEST(FromDiamondCoords, SplitsIntoSlotAndFraction)
{
    struct Case {
        float u, v;
        int x, y;
        float fx, fy;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0, 0.0f, 0.0f}, {1.0f, 1.0f, 8, 8, 0.0f, 0.0f}, // far corner: the last slot, no fraction
        {0.5f, 0.25f, 4, 2, 0.0f, 0.0f}, {0.3125f, 0.9375f, 2, 7, 0.5f, 0.5f},
        {-0.01f, 1.01f, 0, 8, 0.0f, 0.0f}, // pinned to the diamond
    };
    for (const Case& c : cases) {
        const GridSample s = GridSample::fromDiamondCoords(3, c.u, c.v, 8);
        EXPECT_EQ(s.diamond, 3);
        EXPECT_EQ(s.x, c.x) << c.u;
        EXPECT_EQ(s.y, c.y) << c.v;
        EXPECT_FLOAT_EQ(s.fx, c.fx) << c.u;
        EXPECT_FLOAT_EQ(s.fy, c.fy) << c.v;
    }
    const GridSample nan = GridSample::fromDiamondCoords(0, std::numeric_limits<float>::quiet_NaN(), 0.5f, 8);
    EXPECT_EQ(nan.x, 0);
    EXPECT_EQ(nan.fx, 0.0f);
}

TEST(DirectionAt, PolesAndLongitudeZero)
{
    const Vec3 north = Planet::directionAt(1.0, 0.3);
    const Vec3 south = Planet::directionAt(0.0, 0.7);
    const Vec3 east = Planet::directionAt(0.5, 0.25);
    EXPECT_NEAR(north.z, 1.0, 1e-12);
    EXPECT_NEAR(south.z, -1.0, 1e-12);
    EXPECT_NEAR(Planet::directionAt(0.5, 0.0).x, 1.0, 1e-12);
    EXPECT_NEAR(east.y, 1.0, 1e-12); // longitudes grow eastward, towards +y
}

// The renderer builds directions from per-row and per-column tables; they
// must be the very bits of Planet::directionAt, or maps would change.
TEST(DirectionTable, SameBitsAsDirectionAt)
{
    constexpr int W = 37;
    constexpr int H = 19;
    const DirectionTable table(W);
    for (int y = 0; y < H; ++y) {
        const float v = static_cast<float>(y) / static_cast<float>(H - 1);
        const DirectionTable::Row row = DirectionTable::row(v);
        for (int x = 0; x < W; ++x) {
            const Vec3 fromTable = table.at(row, x);
            const Vec3 direct = Planet::directionAt(v, DirectionTable::columnLongitude(x, W));
            ASSERT_EQ(fromTable.x, direct.x) << x << "," << y;
            ASSERT_EQ(fromTable.y, direct.y) << x << "," << y;
            ASSERT_EQ(fromTable.z, direct.z) << x << "," << y;
        }
    }
}

TEST(EstimateSample, BandsAndPoles)
{
    Planet planet;
    ASSERT_EQ(planet.configure(WidthForN9, 1.0f), ConfigureResult::Ok);
    struct Case {
        float v, u;
        int diamond, x, y;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0, 0, 8},        // north pole: corner 0 of diamond 0
        {1.0f, 0.95f, 4, 0, 8},       // ... and of diamond 4
        {0.0f, 0.5f, 7, 8, 0},        // south pole: s = 0.4, l = 2, corner 2 of diamond 7
        {5.0f / 6.0f, 0.1f, 0, 2, 6}, // northern band: (U, V) = (0.25, 0.75)
        {0.5f, 0.0f, 9, 2, 6},        // middle band, g = 0: (U, V) = (0.25, 0.75) in diamond 9
        {1.5f, 1.0f, 9, 2, 6},        // wraps to (0.5, 1): the same point
    };
    for (const Case& c : cases) {
        const GridSample s = planet.estimateSample(c.v, c.u);
        EXPECT_EQ(s.diamond, c.diamond) << c.v << " " << c.u;
        EXPECT_EQ(s.x, c.x) << c.v << " " << c.u;
        EXPECT_EQ(s.y, c.y) << c.v << " " << c.u;
        EXPECT_EQ(s.fx, 0.0f) << c.v << " " << c.u;
        EXPECT_EQ(s.fy, 0.0f) << c.v << " " << c.u;
    }

    // The middle band: every sample is a valid slot with fractions in [0, 1).
    for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 100; ++j) {
            const GridSample s = planet.estimateSample(static_cast<float>(i) / 60.0f, static_cast<float>(j) / 100.0f);
            ASSERT_TRUE(planet.isValid({s.diamond, s.x, s.y}));
            ASSERT_GE(s.fx, 0.0f);
            ASSERT_LT(s.fx, 1.0f);
            ASSERT_GE(s.fy, 0.0f);
            ASSERT_LT(s.fy, 1.0f);
        }
    // Values far outside the range, or not numbers, still give a slot.
    for (const float odd :
        {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        const GridSample s = planet.estimateSample(odd, odd);
        EXPECT_TRUE(planet.isValid({s.diamond, s.x, s.y}));
    }
}

// Placing a grid point on the sphere and locating it again gives back its
// slot (or a copy of it, on diamond edges): the search is the exact inverse
// of the placement.
TEST(LocateSample, FindsEveryGridSlotOfAnN9Planet)
{
    Planet planet;
    ASSERT_EQ(planet.configure(WidthForN9, 1.0f), ConfigureResult::Ok);
    const int last = planet.lastIndex;
    for (int d = 0; d < 10; ++d)
        for (int y = 0; y <= last; ++y)
            for (int x = 0; x <= last; ++x) {
                const GridCoord slot{d, x, y};
                const GridSample placed = GridSample::from(slot);
                const Vec3 direction = planet.positionOf(placed);
                const LatLon ll = planet.latLonOf(placed);
                const GridSample found = MapRenderer::locateSample(planet, direction, ll.latFraction, ll.lonFraction);
                const double gx = found.x + static_cast<double>(found.fx);
                const double gy = found.y + static_cast<double>(found.fy);
                const GridCoord nearest{
                    found.diamond, static_cast<int>(std::lround(gx)), static_cast<int>(std::lround(gy))};
                ASSERT_NEAR(gx, static_cast<double>(nearest.x), 1e-4) << d << " " << x << " " << y;
                ASSERT_NEAR(gy, static_cast<double>(nearest.y), 1e-4) << d << " " << x << " " << y;
                ASSERT_TRUE(planet.samePoint(slot, nearest)) << d << " " << x << " " << y;
                if (!planet.isEdgePoint(slot)) {
                    ASSERT_EQ(found.diamond, d);
                }
            }
}

TEST(LocateSample, OffGridPointsLandOnTheirFace)
{
    Planet planet;
    ASSERT_EQ(planet.configure(WidthForN9, 1.0f), ConfigureResult::Ok);
    // Inside diamond 6, off the grid lines: the found position is the placed one.
    const GridSample placed{6, 3, 5, 0.25f, 0.625f};
    const Vec3 direction = planet.positionOf(placed);
    const LatLon ll = planet.latLonOf(placed);
    const GridSample found = MapRenderer::locateSample(planet, direction, ll.latFraction, ll.lonFraction);
    EXPECT_EQ(found.diamond, 6);
    EXPECT_EQ(found.x, 3);
    EXPECT_EQ(found.y, 5);
    EXPECT_NEAR(found.fx, 0.25f, 1e-4f);
    EXPECT_NEAR(found.fy, 0.625f, 1e-4f);
    // A map point whose estimate starts in the wrong diamond is still found:
    // give the search a start on the other side of the planet.
    const GridSample far = MapRenderer::locateSample(planet, direction, 1.0f - ll.latFraction, ll.lonFraction + 0.5f);
    EXPECT_EQ(far.diamond, 6);
    EXPECT_EQ(far.x, 3);
    EXPECT_EQ(far.y, 5);
}

TEST(LocateSample, KeepsTheGeometrysPrecisionUpToTheScaling)
{
    // N = 129: passing the diamond coordinates through single precision
    // before scaling them by the last index would lose about 7 bits here.
    Planet planet;
    ASSERT_EQ(planet.configure(512, 1.0f), ConfigureResult::Ok);
    const int column = 38;
    const int row = 14;
    const float u = static_cast<float>(column) / 512.0f;
    const float v = static_cast<float>(row) / 255.0f;
    const GridSample found = MapRenderer::locateSample(planet, Planet::directionAt(v, u), v, u);
    EXPECT_EQ(found.diamond, 9);
    EXPECT_EQ(found.x, 124);
    EXPECT_EQ(found.y, 20);
    EXPECT_FLOAT_EQ(found.fx, 0.221368656f);
    EXPECT_FLOAT_EQ(found.fy, 0.822829187f);
}

TEST(CornerWeights, TableOfCases)
{
    struct Case {
        float fx, fy;
        float w[4]; // (x, y+1), (x+1, y), (x+1, y+1), (x, y)
    };
    const Case cases[] = {
        {0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
        {0.5f, 0.5f, {0.0f, 0.0f, 0.5f, 0.5f}}, // on the diagonal
        {0.75f, 0.25f, {0.0f, 0.5f, 0.25f, 0.25f}},
        {0.25f, 0.75f, {0.5f, 0.0f, 0.25f, 0.25f}},
        {0.0f, 0.5f, {0.5f, 0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        float w[4];
        cornerWeights(c.fx, c.fy, w);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(w[k], c.w[k]) << c.fx << " " << c.fy << " corner " << k;
    }
}

TEST(Interpolate, WeightsTheTriangleCorners)
{
    Planet planet;
    ASSERT_EQ(planet.configure(WidthForN5, 1.0f), ConfigureResult::Ok);
    // Elevation = 10x + y inside diamond 2, so the interpolation on either
    // triangle is the same plane: 10 (x + fx) + (y + fy).
    for (int y = 0; y < planet.gridSize; ++y)
        for (int x = 0; x < planet.gridSize; ++x) {
            planet.pointAt(2, x, y).elevation = static_cast<float>(10 * x + y);
            planet.pointAt(2, x, y).soil = 0.01f;
        }
    const GridSample samples[] = {{2, 1, 2, 0.25f, 0.75f}, {2, 1, 2, 0.75f, 0.25f}, {2, 3, 0, 0.5f, 0.5f}};
    for (const GridSample& s : samples) {
        const SurfacePoint p = planet.interpolate(s);
        EXPECT_FLOAT_EQ(p.elevation, 10.0f * (static_cast<float>(s.x) + s.fx) + static_cast<float>(s.y) + s.fy);
        EXPECT_FLOAT_EQ(p.soil, 0.01f);
    }
}

// A sample on a diamond's last column or row has zero weight beyond it; those
// slots (the next row's first slot, or the next diamond's, or past the end of
// the records for diamond 9) are never read.
TEST(Interpolate, NeverReadsAZeroWeightCorner)
{
    Planet planet;
    ASSERT_EQ(planet.configure(WidthForN5, 1.0f), ConfigureResult::Ok);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int last = planet.lastIndex;
    for (int i = 0; i < planet.recordCount(); ++i)
        planet.points[i].elevation = nan;
    const GridSample samples[] = {
        {4, last, 1, 0.0f, 0.5f},    // last column
        {4, 1, last, 0.5f, 0.0f},    // last row
        {9, last, last, 0.0f, 0.0f}, // the very last record
    };
    for (const GridSample& s : samples) {
        float w[4];
        cornerWeights(s.fx, s.fy, w);
        const int cx[4] = {s.x, s.x + 1, s.x + 1, s.x};
        const int cy[4] = {s.y + 1, s.y, s.y + 1, s.y};
        for (int k = 0; k < 4; ++k)
            if (w[k] != 0.0f)
                planet.pointAt(s.diamond, cx[k], cy[k]).elevation = 2.0f;
        EXPECT_EQ(planet.interpolate(s).elevation, 2.0f) << s.diamond << " " << s.x << " " << s.y;
    }
}

// The renderer interpolates from packed copies of the nine fields; its
// samples must be Planet::interpolate's to the bit, whole record included.
TEST(SampleGrid, SameBitsAsPlanetInterpolate)
{
    Planet planet;
    ASSERT_EQ(planet.configure(WidthForN9, 1.0f), ConfigureResult::Ok);
    for (int i = 0; i < planet.recordCount(); ++i) {
        SurfacePoint& p = planet.points[i];
        const float f = static_cast<float>(i);
        p.roughness = std::sin(f);
        p.elevation = std::cos(f * 0.37f);
        p.temperature = 30.0f * std::sin(f * 0.11f);
        p.moisture = std::fabs(std::sin(f * 0.7f));
        p.incomingMoisture = 0.001f * f;
        p.rainfall = std::fabs(std::cos(f * 1.3f));
        p.waterDepth = i % 3 == 0 ? 0.1f : 0.0f;
        p.waterFlow = 0.0001f * static_cast<float>(i % 17);
        p.soil = 0.05f * std::fabs(std::sin(f * 0.05f));
    }
    SampleGrid grid;
    ASSERT_TRUE(grid.fill(planet));
    const float fractions[] = {0.0f, 0.25f, 0.5f, 0.999f, 0.3f, 0.7f};
    const int last = planet.lastIndex;
    for (int d = 0; d < 10; ++d)
        for (int y = 0; y <= last; ++y)
            for (int x = 0; x <= last; ++x)
                for (const float fx : fractions)
                    for (const float fy : fractions) {
                        // The last row and column only take fractions of 0.
                        const GridSample s{d, x, y, x == last ? 0.0f : fx, y == last ? 0.0f : fy};
                        const SurfacePoint a = planet.interpolate(s);
                        const SurfacePoint b = grid.interpolate(s);
                        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0)
                            << d << " " << x << " " << y << " " << fx << " " << fy;
                    }
}

} // namespace
