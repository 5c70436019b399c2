// The world variant's generation: the console variant's stages where they serve, new
// ones where the map size must not change the planet.
//
//   1. neighbours of the full grid (stage 0, as for the other variants);
//   2. roughness, elevation and temperature offset, counter-based
//      (WorldFractal.cpp);
//   3. sea level and the ocean, as the console variant calibrates them on the full grid;
//      temperatures, as the console variant computes them;
//   4. the climate turns on the fixed weather grid, whose rain and moisture
//      the full grid takes by interpolation (WorldWeather.cpp);
//   5. depressions filled (PriorityFlood.cpp), rain gathered down the
//      steepest descent (FlowAccumulation.cpp);
//   6. river points where the drained rain passes a fixed threshold, one
//      segment each to the lowest neighbour, as the rivers stage of the other variants draws
//      them (Rivers.cpp).
// Progress goes out with the other variants' messages and fractions, the weather's
// turns as "Iterating". A stage that cannot get its memory ends the
// generation unfinished, as in the other variants' driver.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "ParallelSweep.h"

#include "StageMessages.h"
#include "Stages.h"
#include "WorldStages.h"

namespace {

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

// The console variant's sea level is the lower edge of the histogram bin in which the
// sea fraction is passed, so the land share overshoots by up to a bin's
// share, several percent of the surface, and by a different amount on every
// grid. Here it is the elevation of the point at the sea fraction of the
// distinct points sorted by elevation: the land share is the asked one on
// every grid, and the coasts of two grid sizes agree.
void placeSeaLevelExactly(Planet& planet, const GridTables& tables, PlanetParams& params)
{
    const size_t count = tables.walk.size();
    LargeTable<float> elevations(count);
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
    // The full grid's water needs the neighbours, not the air's fractions.
    LargePageTable<GridTables::Fractions>().swap(tables.fractions);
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
    LargeTable<LatLon>().swap(tables.latLonOfRecord); // nothing later needs the map coordinates
    report(planet, 0.07f, MsgIterationSetUp);
    LargeTable<float> meanRain;
    report(planet, 0.08f, MsgIterating);
    runWorldWeather(planet, tables, params, meanRain, reportTurn, &planet);
    report(planet, 0.98f, MsgRivers);
    fillDepressions(planet, tables, params);
    accumulateFlow(planet, tables, params, meanRain);
    erodeSoil(planet, tables, params);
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

namespace {

// A grid's walk tables and neighbour links; its stage 0 adds the fractions
// and every record's map coordinates and longitude scale.
double walkAndLinkBytes(double n)
{
    constexpr PageSize Large = PageSize::Large;
    const double records = 10.0 * n * n;
    const double points = 10.0 * (n - 1.0) * (n - 1.0) + 2.0;
    const double edgePoints = points - 10.0 * (n - 2.0) * (n - 2.0);
    const double ring = static_cast<double>(GridTables::ringSlotCount(static_cast<std::int64_t>(n)));
    return largeBlockBytes(points * sizeof(int), Large) + largeBlockBytes(records * sizeof(int), Large)
        + largeBlockBytes(edgePoints * sizeof(EdgeCopies)) + largeBlockBytes(ring * sizeof(GridTables::RingLinks))
        + largeBlockBytes(10.0 * n * sizeof(int));
}

double stage0Bytes(double n)
{
    const double records = 10.0 * n * n;
    const double points = 10.0 * (n - 1.0) * (n - 1.0) + 2.0;
    return walkAndLinkBytes(n) + largeBlockBytes(points * sizeof(GridTables::Fractions), PageSize::Large)
        + largeBlockBytes(records * sizeof(LatLon)) + largeBlockBytes(records * sizeof(float));
}

} // namespace

double worldGenerationBytes(std::int64_t gridSize, double bytesAfterGeneration)
{
    const double n = static_cast<double>(gridSize);
    const double records = 10.0 * n * n;
    const double points = 10.0 * (n - 1.0) * (n - 1.0) + 2.0;
    const double recordBytes = largeBlockBytes(records * sizeof(SurfacePoint));
    const double walk = walkAndLinkBytes(n);
    const double meanRain = largeBlockBytes(records * sizeof(float));

    // The weather grid: its stage 0 with the balancing's tables, its turns
    // with the rain's sum, then the sum beside the full grid's mean rain.
    const double w = static_cast<double>(WeatherGridSize);
    const double weatherRecords = 10.0 * w * w;
    const double weatherPoints = 10.0 * (w - 1.0) * (w - 1.0) + 2.0;
    const double rainSum = largeBlockBytes(weatherRecords * sizeof(float));
    const double balancing = 2.0 * largeBlockBytes(weatherPoints * 6.0 * sizeof(int))
        + largeBlockBytes(weatherPoints * 6.0 * sizeof(double)) + largeBlockBytes(weatherPoints * sizeof(double));
    // A grid finer than the weather grid smooths its rain and moisture in
    // two pairs of tables.
    const double smoothing = gridSize > WeatherGridSize ? 4.0 * largeBlockBytes(records * sizeof(float)) : 0.0;
    const double weather = walk + largeBlockBytes(weatherRecords * sizeof(SurfacePoint))
        + std::max({stage0Bytes(w) + balancing, generationTableBytes(WeatherGridSize, 0.0, 0.0) + rainSum,
            rainSum + meanRain + smoothing});

    // Stage 0 of the full grid, the sea level's copy of the elevations, the
    // fill's marks, queue and pit list at their worst, the elevation sort,
    // and the rivers beside what the front end holds.
    const double stage0 = stage0Bytes(n);
    const double seaLevel = walk + largeBlockBytes(points * sizeof(float));
    const double fill = walk + meanRain + largeBlockBytes(records) + largeBlockBytes(points * sizeof(std::uint64_t))
        + largeBlockBytes(points * sizeof(int));
    const double sort
        = walk + meanRain + 2.0 * largeBlockBytes(points * 2.0 * sizeof(int)) + largeBlockBytes(points * sizeof(int));
    const double rivers = walk + bytesAfterGeneration;
    return recordBytes + std::max({stage0, seaLevel, weather, fill, sort, rivers});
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
