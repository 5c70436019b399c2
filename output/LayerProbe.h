#pragma once
// One cell of the data files' lattice, sampled alone: the point that the
// data layers (DataLayers.h) hold at cell (x, y) of a W x H lattice, for a
// program that shows the values under a pointer without sampling the whole
// lattice. Cell (x, y) is sampled at its centre, as DataLayers.h defines:
// column 0 is the westernmost, row 0 the southernmost.
#include "Planet.h"
#include "SampleGrid.h"
#include "SampleLocator.h"

class LayerProbe {
public:
    // shape gives the grid's size and geometry (the locator keeps it),
    // values its packed values; both must outlive the probe.
    LayerProbe(const Planet& shape, const SampleGrid& values, int width, int height);

    // The interpolated point at cell (x, y), 0 <= x < width, 0 <= y < height:
    // the same bits as DataLayers' layers there.
    SurfacePoint at(int x, int y) const;

private:
    const SampleGrid& grid;
    SampleLocator locator;
    int width;
    int height;
};
