/*
 * Samples a single lattice cell: its centre's map fractions give a direction, the locator finds
 * its place, and the grid interpolates there.
 */
#include "LayerProbe.h"

#include "DataLayers.h"

LayerProbe::LayerProbe(const Planet& shape, const SampleGrid& values, int w, int h)
    : grid(values)
    , locator(shape)
    , width(w)
    , height(h)
{
}

SurfacePoint LayerProbe::at(int x, int y) const
{
    // DataLayers::sample's arithmetic for one cell.
    const float v = cellLatFraction(y, height);
    const float u = cellLonFraction(x, width);
    return grid.interpolate(locator.locate(Planet::directionAt(v, u), v, u));
}
