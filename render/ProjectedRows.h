#pragma once
// The rows of a map drawn through a projection other than the built-in one.
#include "MapColouring.h"
#include "MapFrame.h"
#include "MapImages.h"
#include "SampleGrid.h"
#include "SampleLocator.h"

// Everything the bands share, read-only but for the pictures, whose bands
// do not overlap.
struct ProjectedRows {
    MapImages& maps;        // allocated, with a W x H coverage
    const Planet& shape;    // the grid's size and geometry
    const SampleGrid& grid; // the finished planet's values
    const SampleLocator& locator;
    const ColourScales& scales;
    float altShadeMul;
    MapFrame frame;

    // Rows are drawn in bands of this many, so that each band projects its
    // rows' pixels once and the row above it once more for the relief.
    static constexpr int BandRows = 16;
    static int bandCount(int height) { return (height + BandRows - 1) / BandRows; }

    // Samples, colours and marks the pixels of one band; pixels off the map
    // are left black and marked 0 in the coverage.
    void drawBand(int band, ProjectionTransform& transform) const;
};
