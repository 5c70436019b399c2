#pragma once
// The grid values a map needs, packed for sampling.
#include <memory>

#include "Planet.h"

// The nine interpolated fields of every grid record, side by side: 36 bytes a
// slot instead of a whole record, so the thousands of samples of one map row
// touch a quarter of the memory. Filled once per render; interpolates with
// the very arithmetic of Planet::interpolate and gives the same bits.
class SampleGrid {
public:
    // False when the copy cannot be allocated (the planet is used directly
    // then); a planet without records gives an empty grid.
    bool fill(const Planet& planet);

    // Planet::interpolate on the packed values.
    SurfacePoint interpolate(const GridSample& s) const;

private:
    struct Values {
        float roughness, elevation, temperature, moisture, incomingMoisture, rainfall, waterDepth, waterFlow, soil;
    };
    std::unique_ptr<Values[]> values; // record order of the planet, recordCount() slots
    int pointsPerDiamond = 0;
    int gridSize = 0;
};

// The packed copy's interpolation when there is one (grid not null), else the
// planet's own: the same bits either way.
inline SurfacePoint interpolateSample(const SampleGrid* grid, const Planet& planet, const GridSample& s)
{
    return grid ? grid->interpolate(s) : planet.interpolate(s);
}
