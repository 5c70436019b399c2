#pragma once
// The planet's values on the longitude/latitude lattice of the maps, one
// float plane per layer, for the data files (GeoTIFF, heightmap).
//
// Cell (x, y) of a W x H lattice is the map point lonFraction x / W,
// latFraction y / (H - 1), the same points the renderer colours: column 0 is
// longitude -180, row 0 the south pole, row H - 1 the north pole. Values are
// the planet's own single-precision fields, interpolated exactly as the maps
// sample them.
#include <cstddef>

#include "FinishedPlanet.h"
#include "LargeBlock.h"

// The layers in the order of the GeoTIFF bands.
enum class Layer { Elevation, Temperature, Moisture, Rainfall, WaterDepth, WaterFlow, Soil };
inline constexpr int LayerCount = 7;

struct LayerInfo {
    const char* name;        // band name, no spaces, for GIS attribute tables
    const char* unit;        // what one unit of the value is
    const char* description; // what the value measures
};

// Name, unit and meaning of a layer.
const LayerInfo& layerInfo(Layer layer);

class DataLayers {
public:
    int width = 0;  // columns
    int height = 0; // rows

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
