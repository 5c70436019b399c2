#pragma once
// The output formats a front end can ask for, and the writers of each.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OutputWriter.h"

enum class OutputFormat { Png, Bmp, Heightmap, GeoTiff, GeoJson, Html, Json };

// One output format, as every front end, message and document names it.
struct FormatInfo {
    OutputFormat format;
    const char* name;                 // as --formats and Terravox's settings take it
    std::array<const char*, 2> files; // the files it writes, in order; null past the last
    const char* label;                // the choice in Terravox's export dialog
    bool byDefault;                   // in geoweave's default list
    const char* help;                 // what the files hold, a few words for --help
};

// Every format, in the order their files are written (planet.json last, so
// it describes the rest).
inline constexpr FormatInfo OutputFormats[] = {
    {OutputFormat::Png, "png", {"ground.png", "composite.png"}, "Ground and composite maps, PNG", true, "colour maps"},
    {OutputFormat::Bmp, "bmp", {"ground.bmp", "composite.bmp"}, "Ground and composite maps, BMP", false,
        "colour maps, BMP"},
    {OutputFormat::Heightmap, "heightmap", {"heightmap.png", nullptr}, "16-bit heightmap, PNG", true,
        "16-bit elevation"},
    {OutputFormat::GeoTiff, "geotiff", {"layers.tif", nullptr}, "Data layers, GeoTIFF (layers.tif)", true,
        "data layers"},
    {OutputFormat::GeoJson, "geojson", {"rivers.geojson", nullptr}, "Rivers, GeoJSON (rivers.geojson)", true, "rivers"},
    {OutputFormat::Html, "html", {"index.html", nullptr}, "Web page with a globe (index.html)", true, "web page"},
    {OutputFormat::Json, "json", {"planet.json", nullptr}, "Planet description (planet.json)", true, "description"},
};

// The format of that name; nothing for any other name.
std::optional<OutputFormat> formatNamed(const std::string& name);
const FormatInfo& formatInfo(OutputFormat format);
// Every format's name, joined by separator: "png, bmp, ..., json".
std::string formatNames(const std::string& separator);
// The formats written when none are named, as --formats takes them.
std::string defaultFormatList();
// For planet.json: the formats all of whose files are among files (a
// run's descriptions by file name), each with its label and files.
nlohmann::ordered_json formatsDescribed(const nlohmann::ordered_json& files);

// The writers of the formats, one per file of OutputFormats, in its order.
// A format named twice is written once.
std::vector<std::shared_ptr<const OutputWriter>> writersFor(const std::vector<OutputFormat>& formats);
