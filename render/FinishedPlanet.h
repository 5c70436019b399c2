#pragma once
// A generated planet as maps and files read it: the grid's size and
// geometry, the nine values of every grid slot packed (SampleGrid.h), the
// parameters with the statistics, the river list and the planet's own river
// thresholds, and the settings it was made from. The renderer and every
// writer take only this, whether the planet was generated a moment ago,
// kept by a document for later exports, or is a frame's view of the planet
// between two climate turns.
//
// It holds no records and none of the grid's tables: 36 bytes a grid slot
// instead of the engine's records and tables, so a run can release the grid
// before it draws. Drawing it gives the same bytes as drawing the planet's
// records would, since the packed values interpolate to the same bits.
//
// Example: Terravox's default planet (320 pixels at zoom 1) has a 65 x 65
// grid: 10 x 65 x 65 slots of 36 bytes are 1.52 MB.
#include <cstdint>
#include <memory>

#include "MapRequest.h"
#include "Planet.h"
#include "SampleGrid.h"

class FinishedPlanet {
public:
    // Copies what maps and files read from a planet and its parameters (the
    // river list and thresholds as they stand: a planet between climate
    // turns has none and the starting ones). Null when the copy cannot be
    // allocated. The iteration list and the frame callback are not kept.
    // Its large blocks come from blocks when given, which it keeps alive.
    static std::shared_ptr<const FinishedPlanet> make(const Planet& planet, const PlanetParams& params,
        const MapRequest& map, std::shared_ptr<LargeBlockStore> blocks = nullptr);

    const MapRequest& map() const { return request; } // the settings it was made from
    // The grid's size and geometry; it holds no records.
    const Planet& shape() const { return grid; }
    const SampleGrid& values() const { return packed; }
    // Settings, statistics, river list and river thresholds; no iteration list.
    const PlanetParams& params() const { return parameters; }

    // Bytes it holds in large blocks.
    double bytesHeld() const;
    // Bytes a finished planet of this grid size holds at most: the values
    // and a river list as long as riverFraction of every slot could make it.
    static double bytesNeeded(std::int64_t gridSize, float riverFraction);
    // The most river segments a planet of this grid size can have: one for
    // each of riverFraction of its slots.
    static double riverSegmentsAtMost(std::int64_t gridSize, float riverFraction);

private:
    FinishedPlanet() = default;

    MapRequest request;
    Planet grid;
    std::shared_ptr<LargeBlockStore> blockStore; // before the tables, which give their blocks back to it
    SampleGrid packed;
    PlanetParams parameters;
};
