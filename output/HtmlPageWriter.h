#pragma once
// index.html: the planet as one web page that needs nothing beside it: a
// turning globe and a flat map of the ground-cover map and the composite's
// panels, the rivers as lines, a graticule, the values under the cursor, the
// settings and statistics, and links to the run's other files.
//
// The page is the bundled template (web/PageTemplate.h) with the planet's
// data written where its marker stands, streamed: a JSON description of the
// data (with the ranges the panels' colours run over, for the legends), then
// every picture and value layer as base64 text in a script element of its
// own:
// - the ground-cover map and the panels (elevation, temperature, moisture,
//   rainfall, soil) as PNG, equirectangular at the run's width whatever the
//   colour maps' projection (RunProducts::equirectangularMaps); the ground
//   map is ground.png's own bytes when the colour maps are these;
// - six value layers on the data files' lattice (elevation above sea level,
//   temperature, moisture, rainfall, water flow, soil), each quantised to
//   ValueSteps levels over its own range: value = offset + q * step, so a
//   value read back is within step / 2 of the layer's float; stored a byte a
//   cell, north row first, each byte the difference to the cell before it
//   in the row (modulo 256), deflated in bands of rows (BandedDeflate.h);
// - the river segments, four little-endian 16-bit numbers each (from and to,
//   longitude -180 + 360 n / 65535, latitude -90 + 180 n / 65535), deflated;
// - the rivers as the maps draw them: each vertex's opacity (a byte, 0..255
//   for 0..1) and the maps' river mask (a byte a pixel of the ground map,
//   north row first: 0 on standing water), both deflated; the description
//   gives their colour.
// The same planet gives the same bytes, on any number of threads.
#include <string>

#include "OutputWriter.h"

class HtmlPageWriter : public OutputWriter {
public:
    std::string fileName() const override { return "index.html"; }
    bool needsLayers() const override { return true; }
    bool needsEquirectangularMaps() const override { return true; }
    bool sharesGroundPng() const override { return true; }
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, const WritingPlan& plan) const override;
    int helperThreads(const MapRequest& request, const WritingPlan& plan) const override;

    // Levels of a quantised value layer: one byte a cell.
    static constexpr int ValueSteps = 255;
};

// JSON text that can stand inside an HTML script element: every "<" is
// written \u003c, so no text of the user's (a projection's name) can close
// the element or open a comment.
std::string scriptSafeJson(const nlohmann::ordered_json& document);
