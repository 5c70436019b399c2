#pragma once
// The data layers cut into square tiles at several resolutions, for a tiled
// GeoTIFF with overviews: level 0 is the lattice itself (DataLayers.h), and
// each further level halves the one before, until both sides fit in one tile.
//
// A pixel of the level with factor f covers f x f lattice cells and holds
// their average: the cells' values summed in double and divided by their
// count, then rounded to float. Every layer is a continuous quantity, so an
// average is what a GIS shows zoomed out; nothing is categorical. Levels are
// ceil(W / f) x ceil(H / f): at the east and south edges a pixel averages
// only the cells that exist. Each level is averaged from the lattice itself,
// not from the level before, so every pixel is the plain mean of its cells.
//
// Example: a 1000 x 500 lattice has levels 1000 x 500, 500 x 250 (f = 2) and
// 250 x 125 (f = 4); pixel (249, 124) of the last averages the 4 x 4 cells of
// columns 996..999 and file rows 496..499.
//
// Tiles and their pixels count from the north-west corner, rows from the
// north (file order), so file row r is lattice row H - 1 - r. Pixels of a
// tile that lie past the level's east or south edge are 0. A tile reads the
// lattice a tile's width of a row at a time, rows in order, so tiles can be
// made on any thread.
#include <vector>

#include "DataLayers.h"

inline constexpr int TileSize = 256; // pixels a side

struct PyramidLevel {
    int width = 0;  // pixels, ceil(lattice width / factor)
    int height = 0; // pixels, ceil(lattice height / factor)
    int factor = 1; // lattice cells a side that one pixel covers: 1, 2, 4, ...

    int tilesAcross() const { return (width + TileSize - 1) / TileSize; }
    int tilesDown() const { return (height + TileSize - 1) / TileSize; }
};

// The levels of a width x height lattice, full size first: a lattice of at
// most TileSize a side has no overviews.
std::vector<PyramidLevel> pyramidLevels(int width, int height);

inline constexpr int TilePixels = TileSize * TileSize;

// Fills row tileY of the level's tiles of one layer: tilesAcross() tiles one
// after the other, TilePixels floats each, tile x from tiles + x TilePixels,
// its rows from the north, TileSize floats a row.
void fillTileRow(const DataLayers& layers, Layer layer, const PyramidLevel& level, int tileY, float* tiles);

// Fills tile (tileX, tileY) of the level's tiles of one layer: TilePixels
// floats, its rows from the north.
void fillTile(const DataLayers& layers, Layer layer, const PyramidLevel& level, int tileX, int tileY, float* tile);
