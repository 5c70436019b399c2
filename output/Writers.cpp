/*
 * Answers questions about output formats from one table, OutputFormats: which format a name stands
 * for, which are on by default, how long a file takes to write, which formats a run's files make
 * up, and which writers produce them. Each function walks that table, so lists and writers come
 * out in table order, whatever order the caller used. Nothing here keeps state between calls.
 */
#include "Writers.h"

#include <algorithm>

#include "ColourMapWriters.h"
#include "GeoTiffWriter.h"
#include "HeightmapWriter.h"
#include "HtmlPageWriter.h"
#include "PlanetJsonWriter.h"
#include "RiversWriter.h"

// The match is exact, case included; a name not in the table gives nullopt.
std::optional<OutputFormat> formatNamed(const std::string& name)
{
    for (const FormatInfo& f : OutputFormats)
        if (name == f.name)
            return f.format;
    return std::nullopt;
}

const FormatInfo& formatInfo(OutputFormat format)
{
    for (const FormatInfo& f : OutputFormats)
        if (f.format == format)
            return f;
    return OutputFormats[0]; // every enumerator is in the list
}

std::string formatNames(const std::string& separator)
{
    std::string names;
    for (const FormatInfo& f : OutputFormats) {
        if (!names.empty())
            names.append(separator);
        names.append(f.name);
    }
    return names;
}

std::string defaultFormatList()
{
    std::string list;
    for (const FormatInfo& f : OutputFormats) {
        if (!f.byDefault)
            continue;
        if (!list.empty())
            list.append(",");
        list.append(f.name);
    }
    return list;
}

// Scales a time measured at 4096 x 2048 linearly by pixel count: a 2048 x 1024 map has a quarter
// of the pixels and gets a quarter of the seconds.
double writingSeconds(const std::string& fileName, double mapPixels)
{
    constexpr double MeasuredPixels = 4096.0 * 2048.0;
    // A file name not in the table keeps this first entry's time.
    double seconds = OutputFormats[0].seconds[0];
    // Unused file slots are null and must be tested before the comparison, as a std::string cannot
    // be compared with a null pointer.
    for (const FormatInfo& f : OutputFormats)
        for (std::size_t i = 0; i < f.files.size(); ++i)
            if (f.files[i] && fileName == f.files[i])
                seconds = f.seconds[i];
    return seconds * mapPixels / MeasuredPixels;
}

// A format is listed only when files has a key for every one of its file names; one missing file
// drops the whole format.
nlohmann::ordered_json formatsDescribed(const nlohmann::ordered_json& files)
{
    nlohmann::ordered_json formats = nlohmann::ordered_json::object();
    for (const FormatInfo& f : OutputFormats) {
        nlohmann::ordered_json names = nlohmann::ordered_json::array();
        bool all = true;
        for (const char* file : f.files) {
            if (!file)
                continue;
            all = all && files.contains(file);
            names.push_back(file);
        }
        if (all)
            formats[f.name] = {{"label", f.label}, {"files", names}};
    }
    return formats;
}

// A format requested twice still gets its writers once, and an empty request gives an empty list.
std::vector<std::shared_ptr<const OutputWriter>> writersFor(const std::vector<OutputFormat>& formats)
{
    std::vector<std::shared_ptr<const OutputWriter>> writers;
    for (const FormatInfo& f : OutputFormats) {
        if (std::find(formats.begin(), formats.end(), f.format) == formats.end())
            continue;
        switch (f.format) {
        case OutputFormat::Png:
            // The slot decides the picture: files[0] names the Ground file and files[1] the
            // Composite one, so swapping them in the table swaps the contents.
            writers.push_back(std::make_shared<ColourPngWriter>(MapPicture::Ground, f.files[0]));
            writers.push_back(std::make_shared<ColourPngWriter>(MapPicture::Composite, f.files[1]));
            break;
        case OutputFormat::Bmp:
            writers.push_back(std::make_shared<BitmapWriter>(MapPicture::Ground, f.files[0]));
            writers.push_back(std::make_shared<BitmapWriter>(MapPicture::Composite, f.files[1]));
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
