/*
 * Plans the levels of a tiled image and fills one row of tiles at a time from the lattice. Callers
 * take a level from pyramidLevels and pass it to fillTileRow with each tile row's number.
 */
#include "LayerPyramid.h"

#include <algorithm>

std::vector<PyramidLevel> pyramidLevels(int width, int height)
{
    std::vector<PyramidLevel> levels{{width, height, 1}};
    while (levels.back().width > TileSize || levels.back().height > TileSize) {
        const int factor = 2 * levels.back().factor;
        // Rounded up from the full size: 1001 columns at factor 4 give 251 pixels.
        levels.push_back({(width + factor - 1) / factor, (height + factor - 1) / factor, factor});
    }
    return levels;
}

void fillTileRow(const DataLayers& layers, Layer layer, const PyramidLevel& level, int tileY, float* tiles)
{
    // Clears the padding too, which the loops below never reach.
    std::fill(tiles, tiles + static_cast<std::size_t>(level.tilesAcross()) * TilePixels, 0.0f);
    const int f = level.factor;
    const int rows = std::min(TileSize, level.height - tileY * TileSize);
    const auto at = [tiles](int r, int c) -> float& {
        // Example: row 3, column 300 is tile 1, column 44, at index 65536 + 768 + 44 = 66348.
        return tiles[static_cast<std::size_t>(c / TileSize) * TilePixels + r * TileSize + c % TileSize];
    };
    if (f == 1) {
        for (int r = 0; r < rows; ++r) {
            const int y = layers.height - 1 - (tileY * TileSize + r);
            for (int c = 0; c < level.width; ++c)
                at(r, c) = layers.at(layer, c, y);
        }
        return;
    }
    // Each pixel's sum runs over its cells row after row, west to east in a
    // row; the lattice rows are read whole, one after the other.
    std::vector<double> sums(static_cast<std::size_t>(level.width));
    for (int r = 0; r < rows; ++r) {
        const int fileRow = (tileY * TileSize + r) * f;
        // The last pixel row may cover fewer than f lattice rows.
        const int cellRows = std::min(f, layers.height - fileRow);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int i = 0; i < cellRows; ++i) {
            const int y = layers.height - 1 - (fileRow + i);
            for (int c = 0; c < level.width; ++c) {
                const int firstCell = c * f;
                const int cellColumns = std::min(f, layers.width - firstCell);
                double& sum = sums[static_cast<std::size_t>(c)];
                for (int j = 0; j < cellColumns; ++j)
                    sum += static_cast<double>(layers.at(layer, firstCell + j, y));
            }
        }
        for (int c = 0; c < level.width; ++c) {
            // Same count as was summed: for 1001 columns at factor 4, pixel 250 has one column, so
            // the divisor must not be f * f.
            const int cellColumns = std::min(f, layers.width - c * f);
            at(r, c)
                = static_cast<float>(sums[static_cast<std::size_t>(c)] / (static_cast<double>(cellRows) * cellColumns));
        }
    }
}
