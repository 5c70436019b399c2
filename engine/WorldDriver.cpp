// The world variant's generation: the seed's stages where they serve, new
// ones where the map size must not change the planet.
//
//   1. neighbours of the full grid (stage 0 of the seed);
//   2. roughness, elevation and temperature offset, counter-based
//      (WorldFractal.cpp);
//   3. sea level and the ocean, as the seed calibrates them on the full grid;
//      temperatures, as the seed computes them;
//   4. the climate turns on the fixed weather grid, whose rain and moisture
//      the full grid takes by interpolation (WorldWeather.cpp);
//   5. depressions filled (PriorityFlood.cpp), rain gathered down the
//      steepest descent (FlowAccumulation.cpp);
//   6. river points where the drained rain passes a fixed threshold, one
//      segment each to the lowest neighbour, as the seed's rivers stage draws
//      them (Rivers.cpp).
// Progress goes out with the seed's messages and fractions, the weather's
// turns as "Iterating". A stage that cannot get its memory ends the
// generation unfinished, as in the seed's driver.
#include <algorithm>
#include <new>
#include <vector>

#include "ParallelSweep.h"

#include "Stages.h"
#include "WorldStages.h"

namespace {

constexpr const char* MsgNeighbours = "Prestoring neighbors and move fractions";
constexpr const char* MsgRoughness = "Creating roughness";
constexpr const char* MsgElevation = "Creating terrain elevations";
constexpr const char* MsgSeaLevel = "Calibrating sea level";
constexpr const char* MsgTemperatures = "Tweaking temperatures";
constexpr const char* MsgIterationSetUp = "Setting up iterations";
constexpr const char* MsgIterating = "Iterating";
constexpr const char* MsgRivers = "Making rivers";
constexpr const char* MsgDone = "Done generating planet";

// The drained rain, in weather cells' rain (WaterUnit deep), from which a
// point carries a river at the default riverFraction, and the factor to a
// fully drawn one.
constexpr float RiverThresholdCells = 1.0f;
constexpr float FullRiverFactor = 4.0f;

void report(const Planet& planet, float fraction, const char* message)
{
    if (planet.progressCallback)
        planet.progressCallback(fraction, message);
}

void reportTurn(int turn, int turns, void* context)
{
    const Planet& planet = *static_cast<const Planet*>(context);
    if (turn + 1 < turns)
        report(planet, static_cast<float>(turn + 1) / static_cast<float>(turns) * 0.9f + 0.08f, MsgIterating);
}

// The seed's sea level is the lower edge of the histogram bin in which the
// sea fraction is passed, so the land share overshoots by up to a bin's
// share, several percent of the surface, and by a different amount on every
// grid. Here it is the elevation of the point at the sea fraction of the
// distinct points sorted by elevation: the land share is the asked one on
// every grid, and the coasts of two grid sizes agree.
void placeSeaLevelExactly(Planet& planet, const GridTables& tables, PlanetParams& params)
{
    const size_t count = tables.walk.size();
    std::vector<float> elevations(count);
    for (size_t i = 0; i < count; ++i)
        elevations[i] = planet.points[tables.recordOf(tables.walk[i])].elevation;
    double share = params.seaFraction;
    if (!(share > 0.0))
        share = 0.0;
    if (share > 1.0)
        share = 1.0;
    size_t k = static_cast<size_t>(share * static_cast<double>(count));
    if (k >= count) {
        params.seaLevel = params.elevationHigh;
    } else {
        std::nth_element(elevations.begin(), elevations.begin() + static_cast<std::ptrdiff_t>(k), elevations.end());
        params.seaLevel = elevations[k];
    }
    const float seaLevel = params.seaLevel;
    sweepInParallel(planet.recordCount(), sweepPartsFor(planet.recordCount()), [&](int, int begin, int end) {
        for (int r = begin; r < end; ++r) {
            SurfacePoint& p = planet.points[r];
            const float depth = seaLevel - p.elevation;
            p.waterDepth = depth > 0.0f ? depth : 0.0f;
        }
    });
}

void runWorld(Planet& planet, PlanetParams& params)
{
    GridTables tables;
    report(planet, 0.0f, MsgNeighbours);
    prestoreNeighbours(planet, tables);
    report(planet, 0.01f, MsgRoughness);
    buildWorldField(planet, FractalField::Roughness, params);
    report(planet, 0.02f, MsgElevation);
    buildWorldField(planet, FractalField::Elevation, params);
    report(planet, 0.04f, MsgSeaLevel);
    calibrateSeaLevel(planet, tables, params);
    placeSeaLevelExactly(planet, tables, params);
    report(planet, 0.05f, MsgTemperatures);
    buildWorldField(planet, FractalField::TemperatureOffset, params);
    computeTemperatures(planet, tables, params);
    report(planet, 0.07f, MsgIterationSetUp);
    LargeTable<float> meanRain;
    report(planet, 0.08f, MsgIterating);
    runWorldWeather(planet, tables, params, meanRain, reportTurn, &planet);
    report(planet, 0.98f, MsgRivers);
    fillDepressions(planet, tables, params);
    accumulateFlow(planet, tables, params, meanRain);
    LargeTable<float>().swap(meanRain);
    recordRiverMaxima(planet, tables, params);
    setWorldRiverThresholds(params);
    makeRiverSegments(planet, tables, params);
    report(planet, 1.0f, MsgDone);
}

} // namespace

void setWorldRiverThresholds(PlanetParams& params)
{
    const float share = params.riverFraction > 0.0f ? params.riverFraction : 1e-30f;
    params.riverFlowLow = RiverThresholdCells * WaterUnit * (0.05f / share);
    params.riverFlowHigh = params.riverFlowLow * FullRiverFactor;
}

bool generateWorld(Planet& planet, PlanetParams& params)
{
    planet.stageOutOfMemory = false;
    if (!planet.points)
        return false;
    try {
        runWorld(planet, params);
    } catch (const std::bad_alloc&) {
        planet.stageOutOfMemory = true;
        return false;
    }
    return true;
}
