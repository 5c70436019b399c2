// Keeping a planet: its packed values, a record-less copy of its grid's
// shape, and its parameters without the iteration list. Every field is
// copied as it is, so drawing the kept planet reads the same floats as
// drawing the planet.
#include "KeptPlanet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Stages.h"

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

// Settings, statistics and the river list; false when the list cannot be
// allocated.
bool copyParams(const PlanetParams& from, PlanetParams& to)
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
    to.variant = from.variant;
    // No frame callback: the planet is finished.
    if (!to.riverList.reserve(from.riverList.count))
        return false;
    for (const RiverVertex& vertex : from.riverList)
        to.riverList.append(vertex);
    return true;
}

} // namespace

std::shared_ptr<const KeptPlanet> KeptPlanet::keep(
    const Planet& planet, const PlanetParams& params, const MapRequest& map)
{
    std::shared_ptr<KeptPlanet> kept(new (std::nothrow) KeptPlanet);
    if (!kept || !kept->packed.fill(planet) || !copyParams(params, kept->parameters))
        return nullptr;
    kept->request = map;
    copyShape(planet, kept->grid);
    kept->flowLow = ::riverFlowLow;
    kept->flowHigh = ::riverFlowHigh;
    return kept;
}

double KeptPlanet::bytesHeld() const
{
    return sizeof(KeptPlanet) + SampleGrid::bytesNeeded(grid.gridSize)
        + static_cast<double>(parameters.riverList.capacity) * sizeof(RiverVertex);
}

double KeptPlanet::bytesNeeded(std::int64_t gridSize, float riverFraction)
{
    const double slots = 10.0 * static_cast<double>(gridSize) * static_cast<double>(gridSize);
    const double riverPoints = std::clamp(static_cast<double>(riverFraction), 0.0, 1.0) * slots;
    return sizeof(KeptPlanet) + SampleGrid::bytesNeeded(gridSize) + 2.0 * riverPoints * sizeof(RiverVertex);
}

RiverThresholdsOf::RiverThresholdsOf(const KeptPlanet& planet)
    : savedLow(::riverFlowLow)
    , savedHigh(::riverFlowHigh)
{
    ::riverFlowLow = planet.riverFlowLow();
    ::riverFlowHigh = planet.riverFlowHigh();
}

RiverThresholdsOf::~RiverThresholdsOf()
{
    ::riverFlowLow = savedLow;
    ::riverFlowHigh = savedHigh;
}
