#pragma once
// The pictures of one render: seven W x H maps and the 2W x 3H composite.
// The six panels are views of their places in the composite (Image::viewOf),
// so drawing a panel draws the composite; only the river mask has pixels of
// its own. Moving a MapImages keeps its views valid, since the composite's
// pixels stay where they are.
#include <cstdint>

#include "Image.h"
#include "LargeBlock.h"

struct MapImages {
    Image ground;      // ground cover, ice, water, relief; rivers drawn over it
    Image elevation;   // grey elevation, standing water tinted blue
    Image rainfall;    // rainfall against the largest rainfall
    Image temperature; // blue (coldest) to red (hottest)
    Image moisture;    // air moisture in blue
    Image soil;        // grey soil depth, inland water red; rivers drawn over it
    Image riverMask;   // grey 0..255 scaling river opacity; never saved
    Image composite;   // the six panels, 2W x 3H; owns their pixels

    // Which pixels show the planet, for projections whose shape does not
    // fill the map: W x H bytes, (x, y) at y * W + x with row 0 at the
    // bottom as in the pictures, 255 on the map and 0 off it. Pixels off the
    // map stay black in every picture; a PNG writer can make them
    // transparent. Empty for the equirectangular map, which every pixel is on.
    LargeTable<std::uint8_t> coverage;

    bool isOnMap(int x, int y) const
    {
        return coverage.empty() || coverage[static_cast<std::size_t>(y) * ground.width + x] != 0;
    }
    // The same for pixel (x, y) of the composite: every panel is the map.
    bool isOnCompositeMap(int x, int y) const
    {
        return ground.width <= 0 || ground.height <= 0 || isOnMap(x % ground.width, y % ground.height);
    }

    // Allocates the black composite and river mask and places the panels:
    //   top band    (rows 2H..3H-1): temperature | moisture
    //   middle band (rows H..2H-1):  elevation   | rainfall
    //   bottom band (rows 0..H-1):   ground      | soil
    // False (nothing kept) when either picture cannot be had. Large
    // pictures take their blocks from blocks when given.
    bool allocate(int width, int height, LargeBlockStore* blocks = nullptr);
};
