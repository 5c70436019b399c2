/*
 * Turns format names into formats, and formats into the objects that write their files, both from
 * one table. formatNamed searches the table by name; writersFor walks it from top to bottom and
 * adds the writers of each format the request contains. Neither the order nor the repeats of the
 * request therefore reach the result.
 */
#include "Writers.h"

#include <algorithm>

#include "ColourMapWriters.h"
#include "GeoTiffWriter.h"
#include "HeightmapWriter.h"
#include "HtmlPageWriter.h"
#include "PlanetJsonWriter.h"
#include "RiversWriter.h"

namespace {

struct FormatName {
    OutputFormat format;
    const char* name;
};

// In the order their files are written.
constexpr FormatName Formats[] = {
    {OutputFormat::Png, "png"},
    {OutputFormat::Bmp, "bmp"},
    {OutputFormat::Heightmap, "heightmap"},
    {OutputFormat::GeoTiff, "geotiff"},
    {OutputFormat::GeoJson, "geojson"},
    {OutputFormat::Html, "html"},
    {OutputFormat::Json, "json"},
};

} // namespace

std::optional<OutputFormat> formatNamed(const std::string& name)
{
    // The comparison is exact and case-sensitive: "PNG" gives nothing.
    for (const FormatName& f : Formats)
        if (name == f.name)
            return f.format;
    return std::nullopt;
}

std::vector<std::shared_ptr<const OutputWriter>> writersFor(const std::vector<OutputFormat>& formats)
{
    std::vector<std::shared_ptr<const OutputWriter>> writers;
    // The outer loop runs over the table, not the request: {Json, Png, Png} gives ground.png,
    // composite.png, then planet.json.
    for (const FormatName& f : Formats) {
        if (std::find(formats.begin(), formats.end(), f.format) == formats.end())
            continue;
        // A new format needs both a row in Formats and a case here: without the row its case is
        // never reached, without the case it adds no writer.
        switch (f.format) {
        case OutputFormat::Png:
            writers.push_back(std::make_shared<ColourPngWriter>(MapPicture::Ground, "ground.png"));
            writers.push_back(std::make_shared<ColourPngWriter>(MapPicture::Composite, "composite.png"));
            break;
        case OutputFormat::Bmp:
            writers.push_back(std::make_shared<BitmapWriter>(MapPicture::Ground, "ground.bmp"));
            writers.push_back(std::make_shared<BitmapWriter>(MapPicture::Composite, "composite.bmp"));
            break;
        case OutputFormat::Heightmap:
            writers.push_back(std::make_shared<HeightmapWriter>());
            break;
        case OutputFormat::GeoTiff:
            writers.push_back(std::make_shared<GeoTiffWriter>());
            break;
        case OutputFormat::GeoJson:
            writers.push_back(std::make_shared<RiversWriter>());
            break;
        case OutputFormat::Html:
            writers.push_back(std::make_shared<HtmlPageWriter>());
            break;
        case OutputFormat::Json:
            writers.push_back(std::make_shared<PlanetJsonWriter>());
            break;
        }
    }
    return writers;
}
