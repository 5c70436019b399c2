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
    // Seconds each file takes to write at a 4096 x 2048 map on one core of
    // the project's machine kind, for a progress bar's shares: a file's
    // time grows with the map's pixels.
    std::array<double, 2> seconds;
};

// Every format, in the order their files are written (planet.json last, so
// it describes the rest).
inline constexpr FormatInfo OutputFormats[] = {
    {OutputFormat::Png, "png", {"ground.png", "composite.png"}, "Ground and composite maps, PNG", true, "colour maps",
        {0.41, 1.41}},
    {OutputFormat::Bmp, "bmp", {"ground.bmp", "composite.bmp"}, "Ground and composite maps, BMP", false,
        "colour maps, BMP", {0.05, 0.16}},
    {OutputFormat::Heightmap, "heightmap", {"heightmap.png", nullptr}, "16-bit heightmap, PNG", true,
        "16-bit elevation", {0.47, 0.0}},
    {OutputFormat::GeoTiff, "geotiff", {"layers.tif", nullptr}, "Data layers, GeoTIFF (layers.tif)", true,
        "data layers", {4.7, 0.0}},
    {OutputFormat::GeoJson, "geojson", {"rivers.geojson", nullptr}, "Rivers, GeoJSON (rivers.geojson)", true, "rivers",
        {0.06, 0.0}},
    {OutputFormat::Html, "html", {"index.html", nullptr}, "Web page with a globe (index.html)", true, "web page",
        {7.9, 0.0}},
    {OutputFormat::Json, "json", {"planet.json", nullptr}, "Planet description (planet.json)", true, "description",
        {0.01, 0.0}},
};

// The format of that name; nothing for any other name.
std::optional<OutputFormat> formatNamed(const std::string& name);
const FormatInfo& formatInfo(OutputFormat format);
// Every format's name, joined by separator: "png, bmp, ..., json".
std::string formatNames(const std::string& separator);
// The formats written when none are named, as --formats takes them.
std::string defaultFormatList();
// Seconds a file of that name takes to write for a map of that many pixels
// (width x height), from the list; a file of no format counts as the
// ground-cover PNG would.
double writingSeconds(const std::string& fileName, double mapPixels);
// For planet.json: the formats all of whose files are among files (a
// run's descriptions by file name), each with its label and files.
nlohmann::ordered_json formatsDescribed(const nlohmann::ordered_json& files);

// The writers of the formats, one per file of OutputFormats, in its order.
// A format named twice is written once.
std::vector<std::shared_ptr<const OutputWriter>> writersFor(const std::vector<OutputFormat>& formats);
