#pragma once
// The output formats a front end can ask for, and the writers of each.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OutputWriter.h"

enum class OutputFormat { Png, Bmp, Heightmap, GeoTiff, GeoJson, Html, Json };

// "png", "bmp", "heightmap", "geotiff", "geojson", "html", "json"; nothing for any
// other name.
std::optional<OutputFormat> formatNamed(const std::string& name);

// The writers of the formats, one per file, in the order the files are
// written (planet.json last, so it describes the rest): png gives ground.png
// and composite.png, bmp ground.bmp and composite.bmp, heightmap
// heightmap.png, geotiff layers.tif, geojson rivers.geojson, html index.html, json
// planet.json.
// A format named twice is written once.
std::vector<std::shared_ptr<const OutputWriter>> writersFor(const std::vector<OutputFormat>& formats);
