/*
 * Plans the levels by doubling a factor until one tile holds the whole level, then fills tiles on
 * request. fillTileRow lays a row of tiles out through fillTile, which turns a tile position into
 * lattice cells, flips the rows and copies or averages the values. Nothing is kept between calls.
 */
#include "LayerPyramid.h"

#include <algorithm>

std::vector<PyramidLevel> pyramidLevels(int width, int height)
{
    std::vector<PyramidLevel> levels{{width, height, 1}};
    while (levels.back().width > TileSize || levels.back().height > TileSize) {
        const int factor = 2 * levels.back().factor;
        // Rounding up keeps the last partial pixel: 1025 x 300 gives 513 x 150, 257 x 75 and 129 x
        // 38, and a side of 1 never shrinks to 0.
        levels.push_back({(width + factor - 1) / factor, (height + factor - 1) / factor, factor});
    }
    return levels;
}

void fillTileRow(const DataLayers& layers, Layer layer, const PyramidLevel& level, int tileY, float* tiles)
{
    for (int tileX = 0; tileX < level.tilesAcross(); ++tileX)
        fillTile(layers, layer, level, tileX, tileY, tiles + static_cast<std::size_t>(tileX) * TilePixels);
}

void fillTile(const DataLayers& layers, Layer layer, const PyramidLevel& level, int tileX, int tileY, float* tile)
{
    // The loops below write only pixels inside the level, so the padding has to be zeroed first.
    std::fill(tile, tile + TilePixels, 0.0f);
    const int f = level.factor;
    const int rows = std::min(TileSize, level.height - tileY * TileSize);
    const int firstColumn = tileX * TileSize;
    const int columns = std::min(TileSize, level.width - firstColumn);
    if (f == 1) {
        for (int r = 0; r < rows; ++r) {
            const int y = layers.height - 1 - (tileY * TileSize + r);
            for (int c = 0; c < columns; ++c)
                tile[r * TileSize + c] = layers.at(layer, firstColumn + c, y);
        }
        return;
    }
    // Each pixel's sum runs over its cells row after row, west to east in a
    // row; the lattice rows are read a tile's width at a time, in order.
    double sums[TileSize];
    for (int r = 0; r < rows; ++r) {
        const int fileRow = (tileY * TileSize + r) * f;
        // With 501 lattice rows and f = 4, pixel row 125 starts at file row 500 and has one row to
        // sum.
        const int cellRows = std::min(f, layers.height - fileRow);
        std::fill(sums, sums + columns, 0.0);
        for (int i = 0; i < cellRows; ++i) {
            const int y = layers.height - 1 - (fileRow + i);
            for (int c = 0; c < columns; ++c) {
                const int firstCell = (firstColumn + c) * f;
                const int cellColumns = std::min(f, layers.width - firstCell);
                double& sum = sums[c];
                for (int j = 0; j < cellColumns; ++j)
                    sum += static_cast<double>(layers.at(layer, firstCell + j, y));
            }
        }
        for (int c = 0; c < columns; ++c) {
            const int cellColumns = std::min(f, layers.width - (firstColumn + c) * f);
            // Dividing by the clipped count keeps edge pixels true means; multiplying it in double
            // avoids int overflow at large factors.
            tile[r * TileSize + c] = static_cast<float>(sums[c] / (static_cast<double>(cellRows) * cellColumns));
        }
    }
}
