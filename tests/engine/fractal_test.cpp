// The fractal pass: the order of the midpoint displacements, the number of
// draws, the vertex values, the caps and clamps, and copies kept equal.
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Planet.h"
#include "RandomSource.h"
#include "TestNames.h"

namespace {

// Checks the fractal pass by predicting its results with a second random source given the same
// seed as the planet's. Each test works out the expected values from that source, reseeds the
// planet, runs the engine and compares the points. Reading one more number from both sources
// afterwards shows whether the engine consumed the expected number of draws. The cases run from a
// single midpoint through one whole diamond to the full ten-diamond pass. Field names returned
// here go into the names of the parameterised tests.
const char* fieldName(FractalField field)
{
    switch (field) {
    case FractalField::Roughness:
        return "Roughness";
    case FractalField::Elevation:
        return "Elevation";
    case FractalField::TemperatureOffset:
        return "TemperatureOffset";
    }
    return "Field";
}

// The draws the tests predict come from a source of their own; the planet
// under test draws from its own source.
RandomSource reference;
void seedRandom(std::uint32_t seed)
{
    reference.seedRandom(seed);
}
int nextRandom()
{
    return reference.nextRandom();
}
float unitDraw()
{
    return reference.unitDraw();
}
float spreadDraw()
{
    return reference.spreadDraw();
}

// Stretches a unit draw u to 2u - 1, so 0 becomes -1, 0.5 becomes 0 and 0.75 becomes 0.5.
float signedDraw()
{
    return 2.0f * unitDraw() - 1.0f;
}

// One midpoint step: the point (tx, ty) is made from the ends (ax, ay) and (bx, by).
struct Made {
    int tx, ty, ax, ay, bx, by;
};

// The 21 non-corner points of an N = 5 diamond with all four edges, in the
// order they must be made, each with the two ends it is made from.
const Made DiamondOrder[21] = {
    {2, 4, 0, 4, 4, 4},
    {4, 2, 4, 4, 4, 0},
    {2, 0, 0, 0, 4, 0},
    {0, 2, 0, 0, 0, 4},
    {2, 2, 0, 0, 4, 4},
    {1, 2, 0, 2, 2, 2},
    {2, 1, 2, 2, 2, 0},
    {1, 0, 0, 0, 2, 0},
    {0, 1, 0, 0, 0, 2},
    {1, 1, 0, 0, 2, 2},
    {3, 2, 2, 2, 4, 2},
    {4, 1, 4, 2, 4, 0},
    {3, 0, 2, 0, 4, 0},
    {3, 1, 2, 0, 4, 2},
    {1, 4, 0, 4, 2, 4},
    {2, 3, 2, 4, 2, 2},
    {0, 3, 0, 2, 0, 4},
    {1, 3, 0, 2, 2, 4},
    {3, 4, 2, 4, 4, 4},
    {4, 3, 4, 4, 4, 2},
    {3, 3, 2, 2, 4, 4},
};

class DiamondOrderTest : public ::testing::TestWithParam<float> { };

// Replays the table on a plain 5 x 5 array and compares it with the engine's diamond 0. Because
// each step reads points made earlier and takes the next draw, a changed order shows up as changed
// values.
TEST_P(DiamondOrderTest, TwentyOnePointsInDepthFirstOrder)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    PlanetParams params;
    params.shareCap = GetParam();
    float expected[5][5] = {};
    // Each row is x, y and the temperature at that corner. The expected array is indexed by y
    // first, while pointAt takes x first.
    const float corners[4][3] = {{0, 4, 3.0f}, {4, 4, -2.0f}, {4, 0, 7.0f}, {0, 0, 1.0f}};
    for (const auto& c : corners) {
        planet.pointAt(0, static_cast<int>(c[0]), static_cast<int>(c[1])).temperature = c[2];
        expected[static_cast<int>(c[1])][static_cast<int>(c[0])] = c[2];
    }
    seedRandom(1234);
    for (int i = 0; i < 21; ++i) {
        const Made& m = DiamondOrder[i];
        // The first five entries split the whole diamond: four edge midpoints and the centre. The
        // other 16 split its four quarters at half the amplitude. The quarters add 5, 4, 4 and 3
        // points, since a midpoint on a side shared with an earlier quarter is already made.
        const float level = i < 5 ? 1.0f : 0.5f;
        // The smaller of cap and level wins: a cap of 0.7 gives 0.7 on the first level and 0.5 on
        // the second.
        const float a = params.shareCap < level ? params.shareCap : level;
        // The first entry averages 3 and -2 to 0.5 and then moves it by up to 10 * a either way.
        // The comparison below is exact, so the order of the float operations matters.
        expected[m.ty][m.tx] = (expected[m.ay][m.ax] + expected[m.by][m.bx]) * 0.5f + signedDraw() * a * 10.0f;
    }
    // This is the draw after the 21 predicted ones; the planet's source must return the same
    // number after the call.
    const int next = nextRandom();

    planet.random.seedRandom(1234);
    ASSERT_TRUE(planet.subdivideDiamond(FractalField::TemperatureOffset, 0, 15u, params));
    EXPECT_EQ(planet.random.nextRandom(), next) << "one draw per made point";
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(planet.pointAt(0, x, y).temperature, expected[y][x]) << x << "," << y;
}

// 1.0 never caps; 0.7 caps the first level only; 0.2 caps both.
INSTANTIATE_TEST_SUITE_P(ShareCaps, DiamondOrderTest, ::testing::Values(1.0f, 0.7f, 0.2f),
    NamedBy([](float shareCap) { return describe("shareCap", shareCap); }));

// One row of the table below. Both ends get the same value, so their mean is endValue and the rest
// of the result comes from the draw times scale. The clamp limits are read for roughness rows and
// ignored for the others, which carry zeros there.
struct DisplaceCase {
    FractalField field;
    float targetRoughness;
    float endValue;
    float levelAmplitude;
    float shareCap;
    float lowClamp, highClamp; // applied to the result (roughness only)
    float scale;               // expected displacement per unit of draw
};

class DisplaceMidpointTest : public ::testing::TestWithParam<DisplaceCase> { };

TEST_P(DisplaceMidpointTest, MeanOfTheEndsPlusScaledDraw)
{
    const DisplaceCase& c = GetParam();
    Planet planet;
    PlanetParams params;
    params.shareCap = c.shareCap;
    // Many seeds give draws of both signs and different sizes. From an end value of 0.9, a draw
    // above 0.1 runs into the upper clamp, while smaller ones leave the sum unclamped.
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        seedRandom(seed);
        const float s = signedDraw();
        float expected = c.endValue + s * c.scale;
        if (c.field == FractalField::Roughness)
            expected = std::fmin(std::fmax(expected, c.lowClamp), c.highClamp);

        SurfacePoint target;
        // Elevation rows need this before the call, because the target's own roughness scales
        // their draw. In roughness rows the call overwrites it.
        target.roughness = c.targetRoughness;
        SurfacePoint end;
        end.roughness = end.elevation = end.temperature = c.endValue;
        planet.random.seedRandom(seed);
        ASSERT_TRUE(planet.displaceMidpoint(c.field, target, end, end, c.levelAmplitude, params));
        const float got = c.field == FractalField::Roughness ? target.roughness
            : c.field == FractalField::Elevation             ? target.elevation
                                                             : target.temperature;
        // The table holds ready-made products such as 0.2 * 10 = 2, so rounding may differ from
        // the engine's. Near 5, the largest temperature expected here, neighbouring floats are
        // about 4.8e-7 apart.
        EXPECT_NEAR(got, expected, 1e-6f) << seed;
    }
}

// Scale is worked out per field. For elevation, roughness 0.5 times amplitude 0.5 gives 0.25. For
// temperature, amplitude 0.5 is capped to 0.2 and multiplied by 10 to give 2, while 0.125 stays
// under the cap and gives 1.25.
INSTANTIATE_TEST_SUITE_P(Table, DisplaceMidpointTest,
    ::testing::Values(
        // Roughness clamps to 0..1.
        DisplaceCase{FractalField::Roughness, 0.0f, 0.9f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
        DisplaceCase{FractalField::Roughness, 0.0f, 0.1f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
        // Elevation: the target's roughness, clamped to 0.2..0.8, scales the draw.
        DisplaceCase{FractalField::Elevation, 0.1f, 0.5f, 1.0f, 1.0f, 0, 0, 0.2f},
        DisplaceCase{FractalField::Elevation, 0.9f, 0.5f, 1.0f, 1.0f, 0, 0, 0.8f},
        DisplaceCase{FractalField::Elevation, 0.5f, 0.5f, 0.5f, 1.0f, 0, 0, 0.25f},
        // shareCap 0.2 caps amplitudes 1, 0.5 and 0.25 but not 0.125.
        DisplaceCase{FractalField::TemperatureOffset, 0.0f, 3.0f, 0.5f, 0.2f, 0, 0, 2.0f},
        DisplaceCase{FractalField::TemperatureOffset, 0.0f, 3.0f, 0.25f, 0.2f, 0, 0, 2.0f},
        DisplaceCase{FractalField::TemperatureOffset, 0.0f, 3.0f, 0.125f, 0.2f, 0, 0, 1.25f}),
    NamedBy([](const DisplaceCase& c) {
        return describe(fieldName(c.field), "target", c.targetRoughness, "end", c.endValue, "amplitude",
            c.levelAmplitude, "shareCap", c.shareCap);
    }));

TEST(FractalPassTest, RefusesUnknownFieldsBeforeAnyDrawOrChange)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    PlanetParams params;
    SurfacePoint scratch[12];
    seedRandom(5);
    const int first = nextRandom();
    // Puts the planet's source at the same start as the reference, so its next number is still the
    // first one if the three refused calls draw nothing.
    planet.random.seedRandom(5);
    EXPECT_FALSE(planet.buildFractalField(static_cast<FractalField>(3), params, scratch));
    EXPECT_FALSE(planet.randomizeVertices(static_cast<FractalField>(3), scratch, 12, params));
    SurfacePoint target;
    EXPECT_FALSE(planet.displaceMidpoint(static_cast<FractalField>(3), target, scratch[0], scratch[1], 1.0f, params));
    EXPECT_EQ(planet.random.nextRandom(), first);
    EXPECT_EQ(planet.pointAt(0, 2, 2).temperature, 0.0f);
}

class FractalPassTest : public ::testing::TestWithParam<std::tuple<FractalField, int>> { };

// Covers the whole pass for one field and one grid size: the number of draws, the values at the
// twelve vertices, and equal records in all slots that share a point.
TEST_P(FractalPassTest, DrawCountVerticesAndCopies)
{
    Planet planet;
    ASSERT_EQ(planet.configure(std::get<1>(GetParam()), 1.0f), ConfigureResult::Ok);
    const int L = planet.lastIndex;
    PlanetParams params;
    params.ratio = 0.3f;
    SurfacePoint scratch[12];
    const FractalField field = std::get<0>(GetParam());
    const auto valueOf = [field](const SurfacePoint& p) {
        return field == FractalField::Roughness ? p.roughness
            : field == FractalField::Elevation  ? p.elevation
                                                : p.temperature;
    };

    // The vertex values are the first twelve spread draws.
    seedRandom(77);
    // Spread draws are turned into vertex values by field: roughness is centred on 0.5, elevation
    // on baseElevation with ratio as its scale, and temperature on 0.
    float vertexValue[12];
    for (float& v : vertexValue) {
        const float b = spreadDraw();
        v = field == FractalField::Roughness   ? 0.5f + 0.3f * b
            : field == FractalField::Elevation ? params.baseElevation + params.ratio * b
                                               : 10.0f * b;
    }
    // Starts over, because computing the vertex values has already moved the reference source on.
    seedRandom(77);
    // Of the 10 L * L + 2 distinct points, twelve are vertices, leaving 10 L * L - 10 midpoints
    // with one draw each. The remaining 36 draws belong to the vertices, three apiece. For L = 2
    // the total is 66, for L = 8 it is 666.
    for (int i = 0; i < 10 * L * L + 26; ++i)
        nextRandom();
    const int afterPass = nextRandom();

    planet.random.seedRandom(77);
    ASSERT_TRUE(planet.buildFractalField(field, params, scratch));
    EXPECT_EQ(planet.random.nextRandom(), afterPass) << "10 (N-1)^2 + 26 draws";

    // The corners run (0, L), (L, L), (L, 0), (0, 0). This must be the order used by
    // diamondCorners, which maps a diamond and corner number to a vertex.
    const int cornerX[4] = {0, L, L, 0};
    const int cornerY[4] = {L, L, 0, 0};
    for (int d = 0; d < 10; ++d)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(valueOf(planet.pointAt(d, cornerX[c], cornerY[c])), vertexValue[planet.diamondCorners[d][c]]);

    for (int d = 0; d < 10; ++d)
        for (int y = 0; y <= L; ++y)
            for (int x = 0; x <= L; ++x) {
                // Five slots are enough: a pole has the most copies, one in each of five diamonds.
                GridCoord copies[5];
                const int count = planet.copiesOf({d, x, y}, copies);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(
                        std::memcmp(&planet.pointAt(copies[i]), &planet.pointAt(d, x, y), sizeof(SurfacePoint)), 0);
            }
}

// N = 3 (one level, no recursion) and N = 9.
INSTANTIATE_TEST_SUITE_P(FieldsAndSizes, FractalPassTest,
    ::testing::Combine(
        ::testing::Values(FractalField::Roughness, FractalField::Elevation, FractalField::TemperatureOffset),
        ::testing::Values(3, 24)),
    NamedBy([](const std::tuple<FractalField, int>& c) {
        return describe(fieldName(std::get<0>(c)), "N", std::get<1>(c));
    }));

TEST(FractalPassTest, OnlyItsOwnFieldChanges)
{
    Planet planet;
    ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
    PlanetParams params;
    SurfacePoint scratch[12];
    planet.random.seedRandom(3);
    // Roughness has to be built first, since the elevation pass scales its draws by each target's
    // roughness.
    ASSERT_TRUE(planet.buildFractalField(FractalField::Roughness, params, scratch));
    ASSERT_TRUE(planet.buildFractalField(FractalField::Elevation, params, scratch));
    for (int r = 0; r < planet.recordCount(); ++r) {
        // Temperature 0 and soil 0.05 are the values configure gives a new record, so neither pass
        // may have touched them.
        EXPECT_EQ(planet.points[r].temperature, 0.0f);
        EXPECT_EQ(planet.points[r].soil, 0.05f);
        // Checked after the elevation pass, so the 0..1 range must hold at the end of both passes.
        EXPECT_GE(planet.points[r].roughness, 0.0f);
        EXPECT_LE(planet.points[r].roughness, 1.0f);
    }
}

} // namespace
