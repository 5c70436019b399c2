#pragma once
// The grid values a map needs, packed for sampling.
#include <cstdint>
#include <vector>

#include "LargeBlock.h"

#include "Planet.h"

// The nine interpolated fields of every grid record, side by side: 36 bytes a
// slot instead of a whole record, so the thousands of samples of one map row
// touch a quarter of the memory. A finished planet (FinishedPlanet.h) holds
// one, and the renderer and the data layers read only these values and the
// grid's shape; interpolates with the very arithmetic of
// Planet::interpolate and gives the same bits.
class SampleGrid {
public:
    // False when the copy cannot be allocated; a planet without records
    // gives an empty grid. The values take their block from blocks when
    // given, which must outlive them.
    bool fill(const Planet& planet, LargeBlockStore* blocks = nullptr);

    // Planet::interpolate on the packed values.
    SurfacePoint interpolate(const GridSample& s) const;
    // The nine values of one record (Planet::recordIndex), as the planet's
    // record held them.
    SurfacePoint valuesAt(int record) const;

    // Slots held: the planet's recordCount(), 0 for an empty grid.
    int slotCount() const { return slotsHeld; }
    bool empty() const { return slotsHeld == 0; }

    // The largest rainfall of any slot (0 for an empty grid), the same value
    // as a scan of the planet's records.
    float largestRainfall() const;

    // Bytes the values of a grid of this size hold (N = gridSize).
    static double bytesNeeded(std::int64_t gridSize);

private:
    struct Values {
        float roughness, elevation, temperature, moisture, incomingMoisture, rainfall, waterDepth, waterFlow, soil;
    };
    FilledLargeTable<Values> values; // record order of the planet, slotsHeld entries
    int slotsHeld = 0;
    int pointsPerDiamond = 0;
    int gridSize = 0;
};
