#pragma once
// The data layers as one float32 GeoTIFF, one band per layer in the order of
// Layer, band names and units in the GDAL metadata tag so GIS tools show them.
//
// Georeferencing: geographic longitude/latitude in degrees on a sphere of
// radius SphereRadius (a user-defined geographic CRS, Greenwich meridian).
// The lattice cells are points (RasterPixelIsPoint): the top-left sample is
// longitude -180, latitude 90; a step of one column is 360 / W degrees east,
// one row 180 / (H - 1) degrees south, so the bottom row is latitude -90.
#include "OutputWriter.h"

inline constexpr double SphereRadius = 6371000.0; // metres, the Earth's mean radius

class GeoTiffWriter : public OutputWriter {
public:
    std::string fileName() const override { return "layers.tif"; }
    bool needsLayers() const override { return true; }
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, int colourMapHeight) const override;
};
