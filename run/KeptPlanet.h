#pragma once
// A finished planet kept without its grid, so that a front end can draw and
// write it again later (other projections, other formats) without running
// the engine a second time.
//
// The maps and the data files read a planet's records only for the nine
// values they interpolate (SampleGrid.h), the grid only for its size and
// the icosahedron's geometry, and the parameters only for the statistics
// and the river list. So a kept planet is those: 36 bytes a grid slot
// instead of a 136-byte record plus the grid's tables, and what it draws is
// the same bytes as drawing the planet itself. It also keeps the river flow
// thresholds the engine left in its process-wide variables, since a later
// planet replaces them.
//
// Example: Terravox's default planet (320 pixels at zoom 1) has a 65 x 65
// grid: 10 x 65 x 65 slots of 36 bytes are 1.52 MB, against 5.75 MB of
// records alone.
#include <cstdint>
#include <memory>

#include "MapRequest.h"
#include "Planet.h"
#include "SampleGrid.h"

class KeptPlanet {
public:
    // Copies what the maps and files read from a generated planet: null when
    // the copy cannot be allocated. The iteration list is not kept.
    static std::shared_ptr<const KeptPlanet> keep(
        const Planet& planet, const PlanetParams& params, const MapRequest& map);

    const MapRequest& map() const { return request; } // the settings it was made from
    // The grid's size and geometry; it holds no records.
    const Planet& shape() const { return grid; }
    const SampleGrid& values() const { return packed; }
    // Settings, statistics and river list; no iteration list.
    const PlanetParams& params() const { return parameters; }
    float riverFlowLow() const { return flowLow; }   // the engine's riverFlowLow for this planet
    float riverFlowHigh() const { return flowHigh; } // the engine's riverFlowHigh for this planet

    // Bytes it holds.
    double bytesHeld() const;
    // Bytes a kept planet of this grid size holds at most: the values and a
    // river list as long as riverFraction of every slot could make it.
    static double bytesNeeded(std::int64_t gridSize, float riverFraction);

private:
    KeptPlanet() = default;

    MapRequest request;
    Planet grid;
    SampleGrid packed;
    PlanetParams parameters;
    float flowLow = 0.0f;
    float flowHigh = 0.0f;
};

// Sets the engine's river thresholds to a kept planet's while it is drawn,
// and puts the previous ones back after.
class RiverThresholdsOf {
public:
    explicit RiverThresholdsOf(const KeptPlanet& planet);
    ~RiverThresholdsOf();
    RiverThresholdsOf(const RiverThresholdsOf&) = delete;
    RiverThresholdsOf& operator=(const RiverThresholdsOf&) = delete;

private:
    float savedLow;
    float savedHigh;
};
