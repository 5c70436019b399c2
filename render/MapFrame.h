#pragma once
// Where the pixels of a projected map lie in the projection's plane.
//
// A W x H map divides the extent into W x H equal cells. Pixel (x, y) is the
// cell whose centre is
//   planeX = west  + (x + 0.5) (east - west) / W
//   planeY = south + (y + 0.5) (north - south) / H
// so column 0 is the west edge and row 0 the south edge (the bottom row of
// the picture, as Image numbers rows). The other way round, the plane point
// (X, Y) lies in pixel (floor(columnAt(X)), floor(rowAt(Y))). Example: a
// 4 x 2 map of the extent [-2, 2] x [-1, 1] has pixel (0, 0) centred at
// (-1.5, -0.5), and the plane point (0.2, 0.9) lies in pixel (2, 1).
#include "Projection.h"

struct MapFrame {
    PlaneExtent extent;
    int width = 0;  // columns
    int height = 0; // rows

    double centreX(int x) const { return extent.west + (x + 0.5) * (extent.east - extent.west) / width; }
    double centreY(int y) const { return extent.south + (y + 0.5) * (extent.north - extent.south) / height; }
    // Pixel coordinates along the row and the column: whole numbers at cell
    // edges, x + 0.5 at the centre of column x.
    double columnAt(double planeX) const { return (planeX - extent.west) / (extent.east - extent.west) * width; }
    double rowAt(double planeY) const { return (planeY - extent.south) / (extent.north - extent.south) * height; }
};
