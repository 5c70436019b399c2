#pragma once
// What the status bar says about the point under the pointer in a planet's
// map: its longitude and latitude and the kept planet's values there, read
// on the same lattice as the data files (LayerProbe.h), so the numbers are
// those the GeoTIFF layers hold at that cell.
//
// Pixel (column, row) of a W x H ground-cover map, rows from the top, is
// lattice cell (column, H - 1 - row), read at the cell's centre: longitude
// -180 + 360 (column + 0.5) / W, latitude 90 - 180 (row + 0.5) / H. Only a
// document whose picture is its planet's equirectangular map, at the
// planet's size, has a readout.
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>

#include "FinishedPlanet.h"
#include "LayerProbe.h"

struct CursorValues {
    double lonDegrees = 0.0;        // east positive
    double latDegrees = 0.0;        // north positive
    float elevationAboveSea = 0.0f; // elevation units; negative below sea level
    float temperature = 0.0f;       // degrees Celsius
    float rainfall = 0.0f;          // moisture units
};

class CursorReadout {
public:
    // The values at a map pixel; false when the pixel lies off the map or
    // the planet has no map of that size (mapSize: the picture's size).
    bool valuesAt(
        const std::shared_ptr<const FinishedPlanet>& planet, QSize mapSize, QPoint pixel, CursorValues& values);

    // "30.00° E, 12.50° N   elevation 0.0123 above sea level   temperature 14.2 °C   rainfall 0.0031".
    static QString text(const CursorValues& values);

private:
    std::shared_ptr<const FinishedPlanet> probed; // the planet `probe` reads
    std::unique_ptr<LayerProbe> probe;
};
