#pragma once
// The planet's values on the longitude/latitude lattice of the data files
// (GeoTIFF, heightmap), one float plane per layer.
//
// The lattice divides the globe into W x H cells, each 360 / W degrees wide
// and 180 / H high, and samples every cell at its centre:
//
//   longitude = -180 + 360 (x + 0.5) / W   (column 0 the westernmost)
//   latitude  =  -90 + 180 (y + 0.5) / H   (row 0 the southernmost)
//
// so the cells tile the globe exactly, from (-180, -90) to (180, 90), and no
// sample lies on a pole or on the antimeridian. Example: the 4 x 2 lattice
// samples longitudes -135, -45, 45, 135 at latitudes -45 and 45. Files that
// store it north up count their rows from the north: file row r is cell row
// H - 1 - r, latitude 90 - 180 (r + 0.5) / H.
//
// The values are the planet's own single-precision fields, interpolated
// exactly as the maps sample them: the map fractions of a cell centre are
// rounded to float, as the equirectangular map's are, and located and
// interpolated by the same functions.
#include <cstddef>

#include "FinishedPlanet.h"
#include "LargeBlock.h"

// The layers in the order of the GeoTIFF bands.
enum class Layer { Elevation, Temperature, Moisture, Rainfall, WaterDepth, WaterFlow, Soil };
inline constexpr int LayerCount = 7;

// Map fractions of the centre of column x of W (lonFraction) and of row y of
// H (latFraction, row 0 at the south pole): (x + 0.5) / W and (y + 0.5) / H,
// worked out in double and rounded to float.
inline float cellLonFraction(int x, int width)
{
    return static_cast<float>((x + 0.5) / width);
}
inline float cellLatFraction(int y, int height)
{
    return static_cast<float>((y + 0.5) / height);
}

struct LayerInfo {
    const char* name;        // band name, no spaces, for GIS attribute tables
    const char* unit;        // what one unit of the value is
    const char* description; // what the value measures
};

// Name, unit and meaning of a layer; the world variant's elevation is in
// metres above sea level.
const LayerInfo& layerInfo(Layer layer, EngineVariant variant);
// Name, unit and meaning of a layer.
const LayerInfo& layerInfo(Layer layer);

class DataLayers {
public:
    int width = 0;  // columns
    int height = 0; // rows
    // The planet's variant: the world variant's elevation plane holds metres
    // above sea level (elevationMetres), the others' the engine's units.
    EngineVariant variant = EngineVariant::Console;

    // Samples every layer of the planet on a width x height lattice on up
    // to `threads` threads (0: every core); the same values for any count.
    // False (nothing kept) when the planes cannot be allocated.
    bool sample(const FinishedPlanet& planet, int w, int h, int threads);

    // Value of one layer at cell (x, y); no bounds check.
    float at(Layer layer, int x, int y) const
    {
        return values[(static_cast<std::size_t>(layer) * height + y) * width + x];
    }

    // Bytes the planes of a width x height lattice hold.
    static double bytesNeeded(int w, int h);

private:
    LargeTable<float> values; // layer planes one after the other, rows of constant y, x fastest
};
