// Climate turns: the fast turn against a plain record-by-record turn, the
// worked water steps in both builds, evaporation, rain-out and frozen water.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "EngineTestHelpers.h"
#include "RandomSource.h"
#include "Stages.h"
#include "TestNames.h"

namespace {

// One turn written the plain way: working copies, neighbours read from the
// grid and written back whole with storeEverywhere, in the documented order;
// the neighbours from neighboursOf, their move fractions as stage 0 stored
// them.
void plainTurn(Planet& planet, const GridTables& tables, PlanetParams& params, float erosionScale)
{
    const bool console = params.variant == EngineVariant::Console;
    const auto height = [console](const SurfacePoint& p) {
        return console ? p.elevation + p.soil + p.waterDepth : p.elevation + p.waterDepth;
    };
    for (const GridCoord& slot : walkOf(planet)) {
        SurfacePoint w = planet.pointAt(slot);
        GridCoord neighbours[6];
        const int neighbourCount = planet.neighboursOf(slot, neighbours);
        const float* moveFractions = tables.moveFractionsOf(planet.recordIndex(slot));
        float e = 0.0f;
        if (isStandingWater(w) && w.temperature > 0.0f) {
            e = 0.0025f * w.temperature;
            if (e > w.waterDepth * 10000.0f)
                e = w.waterDepth * 10000.0f;
        }
        if (e + w.moisture <= 1.0f) {
            const float room = 1.0f - w.moisture - e;
            const float draw = std::fmax(std::fmin(room, params.moistureDraw), 0.0f);
            w.moisture += draw;
            params.moisturePool -= draw;
        } else if (params.moisturePool >= 0.0f) {
            e = 1.0f - w.moisture;
        } else {
            const float payback = std::fmin(e + w.moisture - 1.0f, -params.moisturePool);
            params.moisturePool += payback;
            e -= payback;
            w.waterDepth = std::fmax(w.waterDepth - payback * WaterUnit, 0.0f);
        }
        if (w.moisture + e > 1.0f)
            e = 1.0f - w.moisture;
        w.moisture += e;
        w.waterDepth = std::fmax(w.waterDepth - e * WaterUnit, 0.0f);
        float s = 0.0f;
        for (int n = 0; n < neighbourCount; ++n)
            s += height(planet.pointAt(neighbours[n])) * moveFractions[n];
        const float capacity
            = std::fmin(std::fmax((s - params.elevationHigh) / (params.seaLevel - params.elevationHigh), 0.0f), 1.0f);
        w.rainfall = std::fmax(w.moisture - capacity, 0.0f);
        w.moisture -= w.rainfall;
        for (int n = 0; n < neighbourCount; ++n) {
            SurfacePoint nb = planet.pointAt(neighbours[n]);
            nb.incomingMoisture += w.moisture * moveFractions[n];
            if (nb.incomingMoisture > 1.0f) {
                params.moisturePool += 1.0f - nb.incomingMoisture;
                nb.incomingMoisture = 1.0f;
            }
            planet.storeEverywhere(nb, neighbours[n]);
        }
        w.moisture = 0.0f;
        w.waterFlow = 0.0f;
        planet.storeEverywhere(w, slot);
    }

    const int n2 = planet.pointsPerDiamond;
    const int n = planet.gridSize;
    for (const int number : params.iterationList) {
        const GridCoord slot{number / n2, number % n, (number / n) % n};
        SurfacePoint p = planet.pointAt(slot);
        p.moisture = p.incomingMoisture;
        p.incomingMoisture = 0.0f;
        if (p.rainfall != 0.0f)
            p.waterDepth += p.rainfall * WaterUnit;
        if (p.waterDepth != 0.0f && p.temperature > -15.0f) {
            GridCoord around[6];
            const int count = planet.neighboursOf(slot, around);
            int lowest = 0;
            for (int k = 1; k < count; ++k)
                if (height(planet.pointAt(around[k])) < height(planet.pointAt(around[lowest])))
                    lowest = k;
            SurfacePoint l = planet.pointAt(around[lowest]);
            float y;
            if (height(l) + p.waterDepth < p.elevation)
                y = p.waterDepth;
            else if (height(p) + l.waterDepth < l.elevation)
                y = -l.waterDepth;
            else
                y = (height(p) - height(l)) * 0.5f;
            if (y < 0.0f && y < -l.waterDepth)
                y = -l.waterDepth;
            if (y > 0.0f && y > p.waterDepth)
                y = p.waterDepth;
            p.waterDepth -= y;
            l.waterDepth += y;
            p.waterFlow += std::fabs(y);
            l.waterFlow += std::fabs(y);
            float q = y * erosionScale;
            if (console) {
                if (q > 0.0f && p.waterDepth == 0.0f) {
                    q = std::fmin(q, p.soil);
                    p.soil -= q;
                    l.soil = std::fmin(l.soil + 0.5f * q, 0.05f);
                }
                if (q <= 0.0f && l.waterDepth == 0.0f) {
                    q = std::fmin(-q, l.soil);
                    l.soil -= q;
                    p.soil = std::fmin(p.soil + 0.5f * q, 0.05f);
                }
            } else {
                if (q > 0.0f && p.waterDepth == 0.0f)
                    p.soil -= std::fmin(q, p.soil);
                if (q <= 0.0f && l.waterDepth == 0.0f)
                    p.soil += std::fmin(-q, l.soil);
            }
            planet.storeEverywhere(l, around[lowest]);
        }
        planet.storeEverywhere(p, slot);
    }
}

// A planet through stage 2 and the temperatures, ready for its turns.
void prepare(Planet& planet, PlanetParams& params, int mapWidth, std::uint32_t seed)
{
    ASSERT_EQ(planet.configure(mapWidth, 1.0f), ConfigureResult::Ok);
    planet.random.seedRandom(seed);
    params.turns = 0; // stages without turns; the rivers read only
    planet.generate(params, nullptr);
}

struct TurnCase {
    EngineVariant variant;
    int mapWidth;
    float seaFraction;
    float moistureDraw;
    int turns;
    // Sinks the point of slot (0, 0, 0), the first of the walk, far below
    // every other: a point with five neighbours that took a sixth, empty
    // entry for that point would send its water there.
    bool pitAtFirstPoint = false;
};

class TurnMatchesPlainTurn : public ::testing::TestWithParam<TurnCase> { };

TEST_P(TurnMatchesPlainTurn, ByteForByteAfterSeveralTurns)
{
    const TurnCase& c = GetParam();
    Planet fast;
    Planet plain;
    GridTables fastTables;
    GridTables plainTables;
    PlanetParams fastParams;
    PlanetParams plainParams;
    for (PlanetParams* p : {&fastParams, &plainParams}) {
        p->variant = c.variant;
        p->seaFraction = c.seaFraction;
        p->moistureDraw = c.moistureDraw;
    }
    prepare(fast, fastParams, c.mapWidth, 4711);
    prepare(plain, plainParams, c.mapWidth, 4711);
    if (c.pitAtFirstPoint)
        for (Planet* planet : {&fast, &plain}) {
            SurfacePoint pit = planet->pointAt(0, 0, 0);
            pit.elevation -= 10.0f;
            planet->storeEverywhere(pit, {0, 0, 0});
        }
    const float fastE = setUpIterations(fast, fastTables, fastParams);
    const float plainE = setUpIterations(plain, plainTables, plainParams);
    ASSERT_EQ(fastE, plainE);
    for (int turn = 0; turn < c.turns; ++turn) {
        runClimateTurn(fast, fastTables, fastParams, turn, fastE);
        plainTurn(plain, plainTables, plainParams, plainE);
        ASSERT_EQ(std::memcmp(fast.points, plain.points, sizeof(SurfacePoint) * fast.recordCount()), 0)
            << "turn " << turn;
        ASSERT_EQ(fastParams.moisturePool, plainParams.moisturePool) << "turn " << turn;
    }
    EXPECT_TRUE(copiesAgree(fast));
    // The turns did move water.
    float flow = 0.0f;
    for (int r = 0; r < fast.recordCount(); ++r)
        flow = std::fmax(flow, fast.points[r].waterFlow);
    EXPECT_GT(flow, 0.0f);
}

constexpr EngineVariant C = EngineVariant::Console;
constexpr EngineVariant D = EngineVariant::Desktop;

INSTANTIATE_TEST_SUITE_P(Table, TurnMatchesPlainTurn,
    ::testing::Values(TurnCase{C, 60, 0.75f, 0.02f, 4}, TurnCase{D, 60, 0.75f, 0.02f, 4},
        TurnCase{C, 100, 0.3f, 0.02f, 3}, TurnCase{D, 100, 0.3f, 0.2f, 3}, TurnCase{C, 12, 0.5f, 0.5f, 6},
        // Without draws the pool stays at 0 and surplus evaporation is refused.
        TurnCase{C, 60, 0.75f, 0.0f, 6}, TurnCase{D, 60, 0.75f, 0.0f, 6}, TurnCase{C, 12, 0.5f, 0.02f, 3, true},
        TurnCase{D, 60, 0.5f, 0.02f, 3, true}),
    NamedBy([](const TurnCase& c) {
        return describe(variantName(c.variant), "width", c.mapWidth, "sea", c.seaFraction, "draw", c.moistureDraw,
            "turns", c.turns, c.pitAtFirstPoint ? "pit" : "");
    }));

TEST(SetUpIterationsTest, EveryPointOnceHighestFirst)
{
    Planet planet;
    PlanetParams params;
    prepare(planet, params, 60, 99);
    GridTables tables;
    const float e = setUpIterations(planet, tables, params);
    EXPECT_FLOAT_EQ(e, 2.0f / (params.elevationHigh - params.seaLevel));
    ASSERT_EQ(params.iterationList.count, planet.distinctPointCount());
    EXPECT_GE(params.iterationList.capacity, planet.recordCount());
    for (int k = 1; k < params.iterationList.count; ++k)
        EXPECT_GE(
            planet.points[params.iterationList[k - 1]].elevation, planet.points[params.iterationList[k]].elevation);
    std::vector<int> sorted(params.iterationList.begin(), params.iterationList.end());
    std::vector<int> walked;
    for (const GridCoord& slot : walkOf(planet))
        walked.push_back(planet.recordIndex(slot));
    std::sort(sorted.begin(), sorted.end());
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(sorted, walked);

    params.variant = EngineVariant::Desktop;
    EXPECT_FLOAT_EQ(setUpIterations(planet, tables, params), 0.002f / (params.elevationHigh - params.seaLevel));
    EXPECT_EQ(params.iterationList.count, planet.distinctPointCount());
}

// A small stage for one water step: every point high, dry, frozen and
// without moisture, except P and its lowest neighbour L. The air pass then
// leaves all water where it is (P at exactly 0 degrees does not evaporate).
struct WaterStep {
    Planet planet;
    GridTables tables;
    PlanetParams params;
    GridCoord p{3, 2, 2};
    GridCoord l{3, 3, 3};

    void SetUp(
        EngineVariant variant, float pElevation, float pDepth, float pTemperature, float lElevation, float lDepth)
    {
        ASSERT_EQ(planet.configure(12, 1.0f), ConfigureResult::Ok);
        prestoreNeighbours(planet, tables);
        changeEveryPoint(planet, [](SurfacePoint& s, const GridCoord&) {
            s.elevation = 1.0f;
            s.temperature = -20.0f;
        });
        changePoint(planet, p, [&](SurfacePoint& s) {
            s.elevation = pElevation;
            s.waterDepth = pDepth;
            s.temperature = pTemperature;
        });
        changePoint(planet, l, [&](SurfacePoint& s) {
            s.elevation = lElevation;
            s.waterDepth = lDepth;
        });
        params.variant = variant;
        params.moistureDraw = 0.0f;
        params.seaLevel = 0.0f;
        params.elevationHigh = 0.5f; // E = 4, or 0.004 in the desktop build
    }

    void Turn()
    {
        const float e = setUpIterations(planet, tables, params);
        runClimateTurn(planet, tables, params, 0, e);
        ASSERT_TRUE(copiesAgree(planet));
    }
    const SurfacePoint& P() const { return planet.pointAt(p); }
    const SurfacePoint& L() const { return planet.pointAt(l); }
};

struct WaterStepCase {
    const char* name;
    EngineVariant variant;
    float pElevation, pDepth, pTemperature, lElevation, lDepth;
    float pDepthAfter, lDepthAfter, flow, pSoilAfter, lSoilAfter;
};

class WaterStepTest : public ::testing::TestWithParam<WaterStepCase> { };

TEST_P(WaterStepTest, MovesWaterAndSoil)
{
    const WaterStepCase& c = GetParam();
    WaterStep step;
    step.SetUp(c.variant, c.pElevation, c.pDepth, c.pTemperature, c.lElevation, c.lDepth);
    step.Turn();
    EXPECT_NEAR(step.P().waterDepth, c.pDepthAfter, 1e-7f) << c.name;
    EXPECT_NEAR(step.L().waterDepth, c.lDepthAfter, 1e-7f) << c.name;
    EXPECT_NEAR(step.P().waterFlow, c.flow, 1e-7f) << c.name;
    EXPECT_NEAR(step.L().waterFlow, c.flow, 1e-7f) << c.name;
    EXPECT_NEAR(step.P().soil, c.pSoilAfter, 1e-7f) << c.name;
    EXPECT_NEAR(step.L().soil, c.lSoilAfter, 1e-7f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, WaterStepTest,
    ::testing::Values(
        // All of P's water runs off (0.55 + 0.01 < 0.60); P is left dry and
        // loses q = 0.04 of soil; L's half would pass the cap.
        WaterStepCase{"run-off", C, 0.60f, 0.01f, 0.0f, 0.50f, 0.0f, 0.0f, 0.01f, 0.01f, 0.01f, 0.05f},
        // Desktop: q = 0.01 * 0.004 leaves P only, nothing reaches L.
        WaterStepCase{"run-off desktop", D, 0.60f, 0.01f, 0.0f, 0.50f, 0.0f, 0.0f, 0.01f, 0.01f, 0.04996f, 0.05f},
        // Surfaces 0.57 and 0.55 level out at 0.01 each; nobody dry, no soil moves.
        WaterStepCase{"levelling", C, 0.50f, 0.02f, 0.0f, 0.50f, 0.0f, 0.01f, 0.01f, 0.01f, 0.05f, 0.05f},
        WaterStepCase{"levelling desktop", D, 0.50f, 0.02f, 0.0f, 0.50f, 0.0f, 0.01f, 0.01f, 0.01f, 0.05f, 0.05f},
        // A pit beside a wet slope takes all of the slope's water and soil
        // (cut at 0.05 on arrival); the slope is frozen and kept its water
        // until the pit drew it.
        WaterStepCase{"pit", C, 0.10f, 0.001f, 0.0f, 0.60f, 0.02f, 0.021f, 0.0f, 0.02f, 0.05f, 0.0f},
        WaterStepCase{"pit desktop", D, 0.10f, 0.001f, 0.0f, 0.60f, 0.02f, 0.021f, 0.0f, 0.02f, 0.05008f, 0.05f},
        // Frozen at -15: P keeps its water.
        WaterStepCase{"frozen", C, 0.60f, 0.01f, -15.0f, 0.50f, 0.0f, 0.01f, 0.0f, 0.0f, 0.05f, 0.05f}),
    NamedBy([](const WaterStepCase& c) { return c.name; }));

struct AirCase {
    float temperature;
    float evaporated; // units
};

class AirPassTest : public ::testing::TestWithParam<AirCase> { };

TEST_P(AirPassTest, EvaporatesWhenWarmAndRainsOutBeforeHighGround)
{
    // A pit of standing water among dry points above elevationHigh: capacity
    // 0, so all moisture (0.1 plus what evaporated) rains out at the point,
    // and no water can run out of the pit.
    WaterStep step;
    step.SetUp(EngineVariant::Console, 0.0f, 0.5f, GetParam().temperature, 1.0f, 0.0f);
    changePoint(step.planet, step.p, [](SurfacePoint& s) { s.moisture = 0.1f; });
    step.Turn();
    const float rain = 0.1f + GetParam().evaporated;
    EXPECT_FLOAT_EQ(step.P().rainfall, rain);
    const float depth = (0.5f - GetParam().evaporated * WaterUnit) + step.P().rainfall * WaterUnit;
    EXPECT_FLOAT_EQ(step.P().waterDepth, depth);
    GridCoord neighbours[6];
    const int count = step.planet.neighboursOf(step.p, neighbours);
    for (int k = 0; k < count; ++k)
        EXPECT_EQ(step.planet.pointAt(neighbours[k]).moisture, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, AirPassTest,
    ::testing::Values(AirCase{40.0f, 0.1f}, AirCase{10.0f, 0.025f}, AirCase{0.0f, 0.0f}, AirCase{-5.0f, 0.0f}),
    NamedBy([](const AirCase& c) { return describe("temperature", c.temperature); }));

} // namespace
