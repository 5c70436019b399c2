// Sea level and temperatures: the histogram rules, the ocean, the steepest
// step, temperatures by latitude and height in both builds, first moisture.
#include <cmath>

#include <gtest/gtest.h>

#include "EngineTestHelpers.h"
#include "RandomSource.h"
#include "Stages.h"
#include "TestNames.h"

namespace {

// A planet with fractal elevations from a fixed seed, N = 17.
void makeTerrain(Planet& planet, PlanetParams& params)
{
    ASSERT_EQ(planet.configure(60, 1.0f), ConfigureResult::Ok);
    // Both fields are built after this seeding and in a fixed order, so every test that calls this
    // function works on the same terrain.
    planet.random.seedRandom(19800518);
    SurfacePoint scratch[12];
    planet.buildFractalField(FractalField::Roughness, params, scratch);
    planet.buildFractalField(FractalField::Elevation, params, scratch);
}

class SeaFractionTest : public ::testing::TestWithParam<float> { };

TEST_P(SeaFractionTest, SeaLevelIsTheLowerEdgeOfTheBinThatPassesTheFraction)
{
    Planet planet;
    PlanetParams params;
    params.seaFraction = GetParam();
    makeTerrain(planet, params);
    GridTables tables(planet);
    calibrateSeaLevel(planet, tables, params);

    // The bounds are worked out again from the records, starting with a real elevation instead of
    // 0, which might lie outside the range.
    float low = planet.points[0].elevation;
    float high = low;
    for (int r = 0; r < planet.recordCount(); ++r) {
        low = std::fmin(low, planet.points[r].elevation);
        high = std::fmax(high, planet.points[r].elevation);
    }
    EXPECT_EQ(params.elevationLow, low);
    EXPECT_EQ(params.elevationHigh, high);

    // The histogram divides the range of elevations into 100 equal bins.
    const float binWidth = (high - low) / 100.0f;
    int below = 0;
    int belowNextEdge = 0;
    for (int r = 0; r < planet.recordCount(); ++r) {
        // Adds 1 for each record that satisfies the comparison. Records are counted here, not
        // distinct points, so a point stored in several diamonds counts several times.
        below += planet.points[r].elevation < params.seaLevel;
        belowNextEdge += planet.points[r].elevation < params.seaLevel + binWidth;
        const float depth = params.seaLevel - planet.points[r].elevation;
        // The depth is the distance up to the sea level and is never negative.
        EXPECT_EQ(planet.points[r].waterDepth, depth > 0.0f ? depth : 0.0f);
    }
    const float total = static_cast<float>(planet.recordCount());
    // Together these two pin down the bin: the records below its lower edge do not pass the
    // fraction, but with the bin itself included they do.
    EXPECT_LE(static_cast<float>(below) / total, params.seaFraction);
    EXPECT_GT(static_cast<float>(belowNextEdge) / total, params.seaFraction);
    // Bin 0 holds the lowest record, so it already passes a fraction of 0, and its lower edge is
    // the lowest elevation itself.
    if (params.seaFraction == 0.0f) {
        EXPECT_EQ(params.seaLevel, low);
    }
    // The depths were written record by record, and the copies of a point shared by several
    // diamonds must still match.
    EXPECT_TRUE(copiesAgree(planet));
}

INSTANTIATE_TEST_SUITE_P(Fractions, SeaFractionTest, ::testing::Values(0.0f, 0.3f, 0.75f, 0.99f),
    NamedBy([](float sea) { return describe("sea", sea); }));

TEST(SeaLevelTest, NoBinPassingTheFractionPutsTheSeaAtTheHighestElevation)
{
    // All bins together reach a share of exactly 1, which is not above 1, so even the fraction 1.0
    // is passed by no bin.
    for (float fraction : {1.0f, 1.5f, 1e30f}) {
        Planet planet;
        PlanetParams params;
        params.seaFraction = fraction;
        makeTerrain(planet, params);
        GridTables tables(planet);
        calibrateSeaLevel(planet, tables, params);
        EXPECT_EQ(params.seaLevel, params.elevationHigh) << fraction;
    }
}

TEST(SeaLevelTest, HighestElevationCountsInTheLastBin)
{
    // One interior point at 1, every other record at 0: 249 of 250 records
    // (N = 5) lie in bin 0, the last one must be found in bin 99.
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    // An interior point has a single record, so it can be written directly with no copies to keep
    // in step.
    planet.pointAt(3, 2, 2).elevation = 1.0f;
    PlanetParams params;
    // Bin 0 reaches 249 / 250 = 0.996, which is not enough. Only the last record lifts the share
    // above 0.998, so the sea level is the lower edge of bin 99, 99 * 0.01. If that record were
    // lost, the level would be 1 instead.
    params.seaFraction = 0.998f;
    GridTables tables(planet);
    calibrateSeaLevel(planet, tables, params);
    EXPECT_FLOAT_EQ(params.seaLevel, 0.99f);
    EXPECT_EQ(params.elevationHigh, 1.0f);
    EXPECT_EQ(params.elevationLow, 0.0f);
    // The steepest step between neighbours, from the raised point at 1 down to those around it at
    // 0.
    EXPECT_EQ(params.tileElevDiff, 1.0f);
}

TEST(SeaLevelTest, FlatPlanetPutsEverythingInBinZero)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    changeEveryPoint(planet, [](SurfacePoint& p, const GridCoord&) { p.elevation = 0.5f; });
    PlanetParams params;
    GridTables tables(planet);
    calibrateSeaLevel(planet, tables, params);
    // The range is 0 and so is the bin width. The lower edge of bin 0 is then the common elevation
    // itself.
    EXPECT_EQ(params.seaLevel, 0.5f);
    EXPECT_EQ(params.tileElevDiff, 0.0f);
    for (int r = 0; r < planet.recordCount(); ++r)
        EXPECT_EQ(planet.points[r].waterDepth, 0.0f);
}

// Temperatures at the north pole (base -20 with offset 0, latitude exactly 1)
// for a sea level of 0 and a highest elevation of 1.
struct AltitudeCase {
    EngineVariant variant;
    float elevation;
    // Counts towards the height in the console build only.
    float soil;
    float waterDepth;
    // The value in the temperature field before the run, which is added to the base for the
    // latitude: -20 + 3 gives -17.
    float offset;
    float temperature;
};

class AltitudeFactorTest : public ::testing::TestWithParam<AltitudeCase> { };

TEST_P(AltitudeFactorTest, ColdRisesWithTheSquareOfTheHeight)
{
    const AltitudeCase& c = GetParam();
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    const GridCoord pole{0, 0, planet.lastIndex};
    // The pole is shared by several diamonds, so the change has to reach all of its records.
    changePoint(planet, pole, [&](SurfacePoint& p) {
        p.elevation = c.elevation;
        p.soil = c.soil;
        p.waterDepth = c.waterDepth;
        // The field is input and output at once. Running computeTemperatures again on the same
        // planet would take the finished temperatures for offsets.
        p.temperature = c.offset;
    });
    PlanetParams params;
    params.variant = c.variant;
    // Set by hand in place of calibrateSeaLevel. With a sea level of 0 and a highest elevation of
    // 1, the height above the sea is already the relative height h.
    params.seaLevel = 0.0f;
    params.elevationHigh = 1.0f;
    GridTables tables(planet);
    computeTemperatures(planet, tables, params);
    EXPECT_NEAR(planet.pointAt(pole).temperature, c.temperature, 1e-4f);
    EXPECT_TRUE(copiesAgree(planet));
}

constexpr EngineVariant C = EngineVariant::Console;
constexpr EngineVariant D = EngineVariant::Desktop;

// In the second row the surface lies at -0.45. Its height must be cut off at 0 before it is
// squared, since squaring would lose the sign and cool the point. In the row with 0.92, 1.2 *
// 0.8464 is about 1.016, which is past 1, so the offset of 30 leaves no trace.
INSTANTIATE_TEST_SUITE_P(Table, AltitudeFactorTest,
    ::testing::Values(
        // Below the sea h = 0: the base stays.
        AltitudeCase{C, -0.5f, 0.0f, 0.5f, 0.0f, -20.0f}, AltitudeCase{C, -0.5f, 0.05f, 0.0f, 3.0f, -17.0f},
        // Halfway up: f = 1.2 * 0.25 = 0.3, -20 - 20 * 0.3.
        AltitudeCase{C, 0.45f, 0.05f, 0.0f, 0.0f, -26.0f}, AltitudeCase{D, 0.5f, 0.05f, 0.0f, 0.0f, -26.0f},
        // The desktop build leaves the soil out: h = 0.45, f = 0.243.
        AltitudeCase{D, 0.45f, 0.05f, 0.0f, 0.0f, -24.86f},
        // Water counts in both builds.
        AltitudeCase{D, 0.3f, 0.05f, 0.2f, 0.0f, -26.0f},
        // From h = sqrt(1 / 1.2) on, -40 whatever the base.
        AltitudeCase{C, 0.92f, 0.0f, 0.0f, 30.0f, -40.0f}, AltitudeCase{C, 5.0f, 0.05f, 0.0f, 0.0f, -40.0f}),
    NamedBy([](const AltitudeCase& c) {
        // GoogleTest requires a distinct name for each case, so the name carries every input that
        // tells the rows apart.
        return describe(variantName(c.variant), "elevation", c.elevation, "soil", c.soil, "water", c.waterDepth,
            "offset", c.offset);
    }));

TEST(TemperaturesTest, LatitudeGivesFortyAtTheEquatorAndMinusTwentyAtThePoles)
{
    Planet planet;
    ASSERT_EQ(planet.configure(24, 1.0f), ConfigureResult::Ok);
    // The span from sea level to highest elevation is 0 here, and the temperatures must still come
    // out as the plain values for the latitude.
    PlanetParams params; // no land: sea level and highest elevation both 0
    GridTables tables(planet);
    computeTemperatures(planet, tables, params);
    // The first of these two slots is the north pole, the second the south pole. Both must give
    // exactly -20, so the latitude has to be exact there.
    EXPECT_EQ(planet.pointAt(0, 0, planet.lastIndex).temperature, -20.0f);
    EXPECT_EQ(planet.pointAt(5, planet.lastIndex, 0).temperature, -20.0f);
    EXPECT_EQ(params.temperatureLow, -20.0f);
    // Points halfway between the two rings of vertices lie on the equator.
    EXPECT_FLOAT_EQ(params.temperatureHigh, 40.0f);
}

TEST(TemperaturesTest, RecordZeroOffsetOutsideTheRangeStaysABound)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    // The bounds start from record 0 as it stands before the run, so its offset of -100 remains
    // the low bound although no finished temperature is that low.
    changePoint(planet, {0, 0, 0}, [](SurfacePoint& p) { p.temperature = -100.0f; });
    PlanetParams params;
    GridTables tables(planet);
    computeTemperatures(planet, tables, params);
    EXPECT_EQ(params.temperatureLow, -100.0f);
    EXPECT_GT(planet.pointAt(0, 0, 0).temperature, -100.0f);
}

struct MoistureCase {
    float waterDepth;
    float waterFlow;
    float moisture;
};

class FirstMoistureTest : public ::testing::TestWithParam<MoistureCase> { };

// The first moisture is set by computeTemperatures together with the temperatures. Both conditions
// must hold for 0.5: a depth strictly above 0.006 and a flow that is not too strong. At a depth of
// 0.3, a flow of 0.1 still counts as standing water, while 0.2 does not.
TEST_P(FirstMoistureTest, HalfOverStandingWaterATenthElsewhere)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    changePoint(planet, {2, 1, 3}, [&](SurfacePoint& p) {
        p.waterDepth = GetParam().waterDepth;
        p.waterFlow = GetParam().waterFlow;
    });
    PlanetParams params;
    GridTables tables(planet);
    computeTemperatures(planet, tables, params);
    EXPECT_EQ(planet.pointAt(2, 1, 3).moisture, GetParam().moisture);
}

INSTANTIATE_TEST_SUITE_P(Table, FirstMoistureTest,
    ::testing::Values(MoistureCase{0.0f, 0.0f, 0.1f}, MoistureCase{0.006f, 0.0f, 0.1f},
        MoistureCase{0.0061f, 0.0f, 0.5f}, MoistureCase{0.3f, 0.2f, 0.1f}, MoistureCase{0.3f, 0.1f, 0.5f}),
    NamedBy([](const MoistureCase& c) { return describe("depth", c.waterDepth, "flow", c.waterFlow); }));

TEST(SeaLevelTest, PointExactlyAtSeaLevelIsDryLand)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    // Elevations in whole steps put many records at exactly the same height, so that the sea
    // level, the lower edge of a bin, can coincide with one of them.
    changeEveryPoint(planet, [](SurfacePoint& p, const GridCoord& s) { p.elevation = static_cast<float>(s.x); });
    PlanetParams params;
    params.seaFraction = 0.5f;
    GridTables tables(planet);
    calibrateSeaLevel(planet, tables, params);
    // Has to follow the calibration, because the moisture depends on the water depths written
    // there.
    computeTemperatures(planet, tables, params);
    int atSeaLevel = 0;
    for (int r = 0; r < planet.recordCount(); ++r)
        if (planet.points[r].elevation == params.seaLevel) {
            ++atSeaLevel;
            // The depth is the sea level minus the elevation, exactly 0 here, so the point counts
            // as dry and gets the lower moisture.
            EXPECT_EQ(planet.points[r].waterDepth, 0.0f);
            EXPECT_EQ(planet.points[r].moisture, 0.1f);
        }
    // Makes sure that the checks in the loop ran for at least one record.
    EXPECT_GT(atSeaLevel, 0);
}

} // namespace
