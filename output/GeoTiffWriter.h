#pragma once
// The data layers as one float32 GeoTIFF, one band per layer in the order of
// Layer, band names and units in the GDAL metadata tag so GIS tools show them.
//
// Georeferencing: geographic longitude/latitude in degrees on a sphere of
// radius SphereRadius (a user-defined geographic CRS, Greenwich meridian).
// The pixels are the lattice's cells, as areas (RasterPixelIsArea): the
// image covers (-180, 90) to (180, -90) exactly, a pixel 360 / W degrees wide
// and 180 / H high, its value sampled at its centre (DataLayers.h).
//
// Laid out cloud-optimised, so a reader fetches only what it shows: tiles of
// 256 x 256 (LayerPyramid.h), each band in tiles of its own (planar
// configuration separate), overviews inside the file, deflate with the
// floating-point predictor; the directories of every level first (full
// size, then the overviews, largest first), then the tile arrays, then the
// tiles, smallest overview first and the full-size image last.
//
// Every level declares NaN its no-data value (the GDAL_NODATA tag, ASCII
// "nan"), though no cell is NaN: a warp to a projection that does not fill
// its rectangle marks the pixels off the globe so.
#include "OutputWriter.h"

inline constexpr double SphereRadius = 6371000.0; // metres, the Earth's mean radius

// Classic TIFF addresses 4 GB with 32-bit offsets; BigTIFF's are 64-bit.
enum class TiffOffsets {
    AsNeeded, // classic TIFF unless the file could pass 4 GB (layersNeedBigTiff)
    Always64  // BigTIFF whatever the size
};

// Whether the GeoTIFF of a width x height lattice could pass classic TIFF's
// 4 GB, counting every tile of every level incompressible: from about
// width 15,000.
bool layersNeedBigTiff(int width, int height);

class GeoTiffWriter : public OutputWriter {
public:
    explicit GeoTiffWriter(TiffOffsets chosen = TiffOffsets::AsNeeded)
        : offsets(chosen)
    {
    }
    std::string fileName() const override { return "layers.tif"; }
    bool needsLayers() const override { return true; }
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, const WritingPlan& plan) const override;
    int helperThreads(const MapRequest& request, const WritingPlan& plan) const override;

private:
    TiffOffsets offsets;
};
