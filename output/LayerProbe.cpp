#include "LayerProbe.h"

#include "DirectionTable.h"

LayerProbe::LayerProbe(const Planet& shape, const SampleGrid& values, int w, int h)
    : planet(shape)
    , grid(values)
    , locator(shape)
    , width(w)
    , height(h)
{
}

SurfacePoint LayerProbe::at(int x, int y) const
{
    // DataLayers::sample's arithmetic for one cell.
    const float v = DirectionTable::rowLatitude(y, height);
    const float u = DirectionTable::columnLongitude(x, width);
    return grid.interpolate(locator.locate(Planet::directionAt(v, u), v, u));
}
