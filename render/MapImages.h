#pragma once
// The pictures of one render: seven W x H maps and the 2W x 3H composite.
#include "Image.h"

struct MapImages {
    Image ground;      // ground cover, ice, water, relief; rivers drawn over it
    Image elevation;   // grey elevation, standing water tinted blue
    Image rainfall;    // rainfall against the largest rainfall
    Image temperature; // blue (coldest) to red (hottest)
    Image moisture;    // air moisture in blue
    Image soil;        // grey soil depth, inland water red; rivers drawn over it
    Image riverMask;   // grey 0..255 scaling river opacity; never saved
    Image composite;   // the six panels, 2W x 3H

    // Allocates all eight black pictures; false (nothing kept) when any of
    // them cannot be had.
    bool allocate(int width, int height);

    // Copies the six panels into the composite, rows [firstRow, endRow) of
    // each panel:
    //   top band    (rows 2H..3H-1): temperature | moisture
    //   middle band (rows H..2H-1):  elevation   | rainfall
    //   bottom band (rows 0..H-1):   ground      | soil
    void copyPanelRows(int firstRow, int endRow);
};
