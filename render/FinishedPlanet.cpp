// Finishing a planet: its packed values, a record-less copy of its grid's
// shape, and its parameters without the iteration list. Every field is
// copied as it is, so drawing the finished planet reads the same floats as
// the planet's records hold.
#include "FinishedPlanet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "LargeBlock.h"

namespace {

// The grid's size and geometry without its records or tables.
void copyShape(const Planet& from, Planet& to)
{
    std::memcpy(to.vertices, from.vertices, sizeof to.vertices);
    std::memcpy(to.diamondCorners, from.diamondCorners, sizeof to.diamondCorners);
    to.gridSize = from.gridSize;
    to.pointsPerDiamond = from.pointsPerDiamond;
    to.lastIndex = from.lastIndex;
    to.edgeMask = from.edgeMask;
    to.gridStep = from.gridStep;
}

// Settings, statistics, river thresholds and the river list; false when the
// list cannot be allocated.
bool copyParams(const PlanetParams& from, PlanetParams& to, LargeBlockStore* blocks)
{
    to.baseElevation = from.baseElevation;
    to.ratio = from.ratio;
    to.interiorSpread = from.interiorSpread;
    to.seaFraction = from.seaFraction;
    to.riverFraction = from.riverFraction;
    to.shareCap = from.shareCap;
    to.turns = from.turns;
    to.moisturePool = from.moisturePool;
    to.moistureDraw = from.moistureDraw;
    to.elevationLow = from.elevationLow;
    to.elevationHigh = from.elevationHigh;
    to.seaLevel = from.seaLevel;
    to.waterFlowing = from.waterFlowing;
    to.rainfall = from.rainfall;
    to.temperatureLow = from.temperatureLow;
    to.temperatureHigh = from.temperatureHigh;
    to.tileElevDiff = from.tileElevDiff;
    to.riverFlowLow = from.riverFlowLow;
    to.riverFlowHigh = from.riverFlowHigh;
    to.variant = from.variant;
    to.seed = from.seed;
    to.reliefMetres = from.reliefMetres;
    // No frame callback: nothing is generated from here.
    to.riverList.blocks = blocks;
    if (!to.riverList.reserve(from.riverList.count))
        return false;
    for (const RiverVertex& vertex : from.riverList)
        to.riverList.append(vertex);
    return true;
}

// Bytes a river list of this capacity takes (GrowList.h: a large block from
// a megabyte up, the heap below).
double riverListBytes(double vertices)
{
    const double bytes = vertices * sizeof(RiverVertex);
    return bytes >= static_cast<double>(LargeBlockFrom) ? largeBlockBytes(bytes) : bytes;
}

} // namespace

std::shared_ptr<const FinishedPlanet> FinishedPlanet::make(
    const Planet& planet, const PlanetParams& params, const MapRequest& map, std::shared_ptr<LargeBlockStore> blocks)
{
    std::shared_ptr<FinishedPlanet> finished(new (std::nothrow) FinishedPlanet);
    if (!finished)
        return nullptr;
    finished->blockStore = std::move(blocks);
    LargeBlockStore* store = finished->blockStore.get();
    if (!finished->packed.fill(planet, store) || !copyParams(params, finished->parameters, store))
        return nullptr;
    finished->request = map;
    copyShape(planet, finished->grid);
    return finished;
}

double FinishedPlanet::bytesHeld() const
{
    return SampleGrid::bytesNeeded(grid.gridSize) + riverListBytes(parameters.riverList.capacity);
}

double FinishedPlanet::bytesNeeded(std::int64_t gridSize, float riverFraction)
{
    return SampleGrid::bytesNeeded(gridSize) + riverListBytes(2.0 * riverSegmentsAtMost(gridSize, riverFraction));
}

double FinishedPlanet::riverSegmentsAtMost(std::int64_t gridSize, float riverFraction)
{
    const double slots = 10.0 * static_cast<double>(gridSize) * static_cast<double>(gridSize);
    return std::clamp(static_cast<double>(riverFraction), 0.0, 1.0) * slots;
}
