#include "HtmlPageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

#include "BandedDeflate.h"
#include "ColourMapWriters.h"
#include "DataLayers.h"
#include "DirectionTable.h"
#include "GeoCoordinates.h"
#include "JsonFile.h"
#include "MapColouring.h"
#include "MapImages.h"
#include "PageBlobs.h"
#include "PageTemplate.h"
#include "PictureTexts.h"
#include "PlanetJsonWriter.h"
#include "PngFile.h"
#include "Projection.h"
#include "RiverDrawing.h"
#include "RowWorkers.h"

namespace {

// zlib's level for the page's own pictures (the panels, and the ground map
// when ground.png is not the same picture), its value layers and the rivers:
// level 4 makes them a tenth smaller than the files' fastest level for half
// as long again, which keeps the page well within its size at width 2048
// (10.8 MB; 12 MB at level 1).
constexpr int CompressionLevel = 4;
// Rows of a value layer deflated as one band (BandedDeflate.h).
constexpr int ValueRowsPerBand = 64;

// Where the stored cells of a W x H picture or layer lie: column x at
// longitude lon0 + x dLon, stored row r (north first) at latitude
// lat0 + r dLat, degrees. From the lattice's own functions of the map
// fractions, so the page follows them.
nlohmann::ordered_json latticeOf(float (*lonFraction)(int, int), float (*latFraction)(int, int), int w, int h)
{
    const double lon0 = lonDegrees(lonFraction(0, w));
    const double lonLast = lonDegrees(lonFraction(w - 1, w));
    // Lattice row 0 is the southernmost, so the first stored row is row h - 1 and dLat comes out
    // negative.
    const double lat0 = latDegrees(latFraction(h - 1, h));
    const double latLast = latDegrees(latFraction(0, h));
    // Between w columns lie w - 1 gaps, hence the divisor. A single column or row has no gap to
    // measure, so it gets the whole span of 360 or -180 degrees instead of a division by zero.
    return {{"width", w}, {"height", h}, {"lon0", lon0}, {"dLon", w > 1 ? (lonLast - lon0) / (w - 1) : 360.0},
        {"lat0", lat0}, {"dLat", h > 1 ? (latLast - lat0) / (h - 1) : -180.0}};
}

// The ranges the panels' colours run over, as the renderer takes them
// (MapColouring.h), for the page's legends.
// The ranges the panels' colours run over, in the units of the page's values:
// a world planet's elevations in metres above sea level, as its readout.
nlohmann::ordered_json colourScalesOf(const FinishedPlanet& planet, EngineVariant variant)
{
    const ColourScales scales = ColourScales::from(planet);
    const PlanetParams& params = planet.params();
    const bool metres = variant == EngineVariant::World;
    const auto height = [&](float elevation) { return metres ? elevationMetres(elevation, params) : elevation; };
    return {{"elevationLow", height(scales.elevationLow)}, {"elevationHigh", height(params.elevationHigh)},
        {"seaLevel", metres ? 0.0f : scales.seaLevel},
        {"elevationUnit", metres ? "m above sea level" : "elevation units above sea level"},
        {"temperatureLow", scales.temperatureLow}, {"temperatureHigh", planet.params().temperatureHigh},
        {"largestRainfall", scales.largestRainfall}, {"maxSoil", MaxSoil}};
}

// The member pointer lets one loop fetch each picture from whichever MapImages is in use, the
// run's or the writer's own.
struct PagePicture {
    const char* id;
    Image MapImages::*image;
};

constexpr PagePicture Pictures[] = {
    {"ground", &MapImages::ground},
    {"elevation", &MapImages::elevation},
    {"temperature", &MapImages::temperature},
    {"moisture", &MapImages::moisture},
    {"rainfall", &MapImages::rainfall},
    {"soil", &MapImages::soil},
};

struct PageValue {
    const char* id;
    Layer layer;
    bool aboveSeaLevel; // the sea level is taken off
};

// The order matters within write: the quantisations are gathered in this order and looked up again
// by the same index when the layers are written.
constexpr PageValue Values[] = {
    {"elevation", Layer::Elevation, true},
    {"temperature", Layer::Temperature, false},
    {"moisture", Layer::Moisture, false},
    {"rainfall", Layer::Rainfall, false},
    {"waterFlow", Layer::WaterFlow, false},
    {"soil", Layer::Soil, false},
};

// A value layer's quantisation: value = offset + q * step, q = 0..ValueSteps.
struct Quantisation {
    double offset = 0.0;
    // Zero means a layer with a single value throughout: every q is 0 and the offset alone gives
    // the value.
    double step = 0.0;
};

double valueAt(const DataLayers& layers, const PageValue& value, double seaLevel, int x, int y)
{
    const double v = layers.at(value.layer, x, y);
    return value.aboveSeaLevel ? v - seaLevel : v;
}

// The layer's range, from each row's on up to `threads` threads: a minimum
// and a maximum are the same in any order.
Quantisation quantisationOf(const DataLayers& layers, const PageValue& value, double seaLevel, int threads)
{
    if (layers.width == 0 || layers.height == 0)
        return {};
    std::vector<double> lows(static_cast<std::size_t>(layers.height));
    std::vector<double> highs(static_cast<std::size_t>(layers.height));
    forEachRow(
        layers.height, threads,
        [&](int y) {
            double low = valueAt(layers, value, seaLevel, 0, y);
            double high = low;
            for (int x = 1; x < layers.width; ++x) {
                const double v = valueAt(layers, value, seaLevel, x, y);
                low = std::min(low, v);
                high = std::max(high, v);
            }
            lows[static_cast<std::size_t>(y)] = low;
            highs[static_cast<std::size_t>(y)] = high;
        },
        nullptr, nullptr);
    const double low = *std::min_element(lows.begin(), lows.end());
    const double high = *std::max_element(highs.begin(), highs.end());
    return {low, (high - low) / HtmlPageWriter::ValueSteps};
}

class PageText {
public:
    explicit PageText(JsonFileStream& stream)
        : file(stream)
    {
    }
    // One script element of base64 text; fill adds the bytes.
    template <typename Fill> void blob(const std::string& id, Fill fill)
    {
        file.write("<script type=\"application/octet-stream\" id=\"" + id + "\">");
        Base64Text text([this](std::string_view piece) { file.write(piece); });
        fill(text);
        // Must come before the closing tag, so that the end of the base64 text still lands inside
        // the element.
        text.finish();
        file.write("</script>\n");
    }

private:
    JsonFileStream& file;
};

void writePicture(Base64Text& text, const Image& image, const RunProducts& products, bool withTexts)
{
    PngPicture png;
    describeRgbRows(png, image);
    if (withTexts)
        png.texts = pictureTexts(products);
    std::string reason;
    const PngSink sink = [&text](const std::uint8_t* bytes, std::size_t length) {
        text.add(bytes, length);
        return true;
    };
    if (!encodePng(png, CompressionLevel, sink, reason, products.threads))
        throw std::runtime_error(reason);
}

void writeValues(Base64Text& text, const DataLayers& layers, const PageValue& value, double seaLevel,
    const Quantisation& quantisation, int threads)
{
    const int bands = (layers.height + ValueRowsPerBand - 1) / ValueRowsPerBand;
    const BandMaker makeBand = [&](int band, std::uint8_t* data, std::uint8_t*) {
        const int first = band * ValueRowsPerBand;
        const int end = std::min(layers.height, first + ValueRowsPerBand);
        std::uint8_t* out = data;
        for (int r = first; r < end; ++r) {
            const int y = layers.height - 1 - r;
            int before = 0;
            for (int x = 0; x < layers.width; ++x) {
                int q = 0;
                if (quantisation.step > 0.0) {
                    const double steps
                        = (valueAt(layers, value, seaLevel, x, y) - quantisation.offset) / quantisation.step;
                    q = std::clamp(static_cast<int>(std::lround(steps)), 0, HtmlPageWriter::ValueSteps);
                }
                *out++ = static_cast<std::uint8_t>((q - before) & 0xFF);
                before = q;
            }
        }
        return static_cast<std::size_t>(out - data);
    };
    const StreamSink sink = [&text](const std::uint8_t* bytes, std::size_t length) {
        text.add(bytes, length);
        return true;
    };
    std::string reason;
    const std::size_t bandBytes = static_cast<std::size_t>(layers.width) * ValueRowsPerBand;
    if (!BandedDeflate::compress(bands, bandBytes, 0, CompressionLevel, threads, makeBand, sink, reason))
        throw std::runtime_error(reason);
}

std::uint16_t sixteenBits(double fraction)
{
    // The clamp comes before the scaling so that the result fits 16 bits. Example: 0.5 gives
    // 32767.5, which lround takes to 32768.
    return static_cast<std::uint16_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 65535.0));
}

std::uint8_t opacityByte(float opacity)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
}

void writeRivers(Base64Text& text, const GrowList<RiverVertex>& rivers)
{
    DeflatedBytes deflated(text, CompressionLevel);
    // Vertices come in pairs, one pair a segment. A last vertex without a partner is left out,
    // which agrees with the count / 2 segments stated in the description.
    for (int i = 0; i + 1 < rivers.count; i += 2) {
        const RiverVertex& from = rivers.items[i];
        const RiverVertex& to = rivers.items[i + 1];
        const std::uint16_t numbers[4] = {sixteenBits(from.lonFraction), sixteenBits(from.latFraction),
            sixteenBits(to.lonFraction), sixteenBits(to.latFraction)};
        std::uint8_t bytes[8];
        for (int n = 0; n < 4; ++n) {
            // Low byte first by arithmetic, so the bytes don't depend on the machine's own order:
            // 32768 is stored as 0, 128.
            bytes[2 * n] = static_cast<std::uint8_t>(numbers[n] & 0xFF);
            bytes[2 * n + 1] = static_cast<std::uint8_t>(numbers[n] >> 8);
        }
        deflated.add(bytes, sizeof bytes);
    }
    deflated.finish();
}

// The opacity the maps draw each river vertex at, a byte a vertex in the
// river list's order: the maps' lines take their opacities opposite to their
// colours (RiverDrawing.cpp), so each end shows the other end's flow.
void writeRiverOpacities(Base64Text& text, const PlanetParams& params)
{
    DeflatedBytes deflated(text, CompressionLevel);
    const GrowList<RiverVertex>& rivers = params.riverList;
    for (int i = 0; i + 1 < rivers.count; i += 2) {
        const std::uint8_t bytes[2] = {opacityByte(flowOpacity(rivers.items[i + 1].flow, params)),
            opacityByte(flowOpacity(rivers.items[i].flow, params))};
        deflated.add(bytes, sizeof bytes);
    }
    deflated.finish();
}

// The maps' river mask, a byte a pixel, north row first: what a river's
// opacity is scaled by there, 0 on standing water, so that no river is
// drawn over the sea or a lake.
void writeRiverMask(Base64Text& text, const Image& mask)
{
    DeflatedBytes deflated(text, CompressionLevel);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(mask.width));
    for (int y = mask.height; y-- > 0;) {
        const Pixel* pixels = mask.row(y);
        for (int x = 0; x < mask.width; ++x)
            row[static_cast<std::size_t>(x)] = pixels[x].red;
        deflated.add(row.data(), row.size());
    }
    deflated.finish();
}

} // namespace

std::string scriptSafeJson(const nlohmann::ordered_json& document)
{
    const std::string text = jsonText(document, -1);
    std::string safe;
    safe.reserve(text.size());
    // Replacing single characters is enough: in JSON text "<" can stand only inside a string,
    // where the escape reads back as the same character, and no byte of a multi-byte UTF-8
    // character equals it.
    for (const char c : text) {
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    }
    return safe;
}

bool HtmlPageWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    const std::string_view page = pageTemplate();
    const std::size_t marker = page.find(PageDataMarker);
    if (marker == std::string_view::npos || !products.layers || !products.equirectangularMaps) {
        reason = "the page template has no place for the data";
        return false;
    }
    const MapImages& maps = *products.equirectangularMaps;
    // The ground map is ground.png's very bytes when that file is made of
    // the same pixels.
    const SharedBytes::Bytes* groundPng = nullptr;
    if (products.maps == products.equirectangularMaps) {
        groundPng = sharedGroundPng(products, reason);
        if (!groundPng && !reason.empty())
            return false;
    }
    const DataLayers& layers = *products.layers;
    // The world variant's elevation layer is in metres above the sea already.
    const double seaLevel = layers.variant == EngineVariant::World ? 0.0 : products.params.seaLevel;

    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    std::vector<Quantisation> quantisations;
    for (const PageValue& value : Values) {
        quantisations.push_back(quantisationOf(layers, value, seaLevel, products.threads));
        values.push_back({{"id", value.id}, {"unit", layerInfo(value.layer, layers.variant).unit},
            {"offset", quantisations.back().offset}, {"step", quantisations.back().step}});
    }
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto& [name, description] : products.files.items())
        if (name != fileName())
            files.push_back(name);
    nlohmann::ordered_json pictures = nlohmann::ordered_json::array();
    for (const PagePicture& picture : Pictures)
        pictures.push_back(picture.id);
    const nlohmann::ordered_json data = {
        {"planet", PlanetJsonWriter::document(products)},
        {"maps",
            {{"lattice",
                 latticeOf(DirectionTable::columnLongitude, DirectionTable::rowLatitude, maps.ground.width,
                     maps.ground.height)},
                {"pictures", pictures}, {"scales", colourScalesOf(products.planet, layers.variant)}}},
        // The fraction functions DataLayers::sample places its cells with:
        // the page finds a point's cell by them.
        {"values",
            {{"lattice", latticeOf(cellLonFraction, cellLatFraction, layers.width, layers.height)},
                {"levels", ValueSteps}, {"layers", values}}},
        {"rivers",
            {{"segments", products.params.riverList.count / 2},
                {"colour", {RiverColour.red, RiverColour.green, RiverColour.blue}}}},
        {"files", files},
    };

    JsonFileStream file;
    if (!file.open(path, reason))
        return false;
    file.write(page.substr(0, marker));
    file.write("<script type=\"application/json\" id=\"planet-data\">");
    file.write(scriptSafeJson(data));
    file.write("</script>\n");
    PageText text(file);
    for (const PagePicture& picture : Pictures)
        text.blob(std::string("map-") + picture.id, [&](Base64Text& out) {
            // The ground map is the same file as ground.png, texts and all,
            // whether or not the run shares its bytes.
            const bool ground = picture.image == &MapImages::ground;
            if (groundPng && ground)
                out.add(groundPng->data(), groundPng->size());
            else
                writePicture(out, maps.*picture.image, products, ground);
        });
    for (std::size_t i = 0; i < std::size(Values); ++i)
        text.blob(std::string("value-") + Values[i].id, [&](Base64Text& out) {
            writeValues(out, layers, Values[i], seaLevel, quantisations[i], products.threads);
        });
    text.blob("river-segments", [&](Base64Text& out) { writeRivers(out, products.params.riverList); });
    text.blob("river-opacities", [&](Base64Text& out) { writeRiverOpacities(out, products.params); });
    text.blob("river-mask", [&](Base64Text& out) { writeRiverMask(out, maps.riverMask); });
    file.write(page.substr(marker + PageDataMarker.size()));
    return file.finish(reason);
}

nlohmann::ordered_json HtmlPageWriter::description(const RunProducts&) const
{
    return {
        {"format", "HTML page, self-contained: globe and flat map, layers, rivers, values under the cursor"},
        {"values",
            "elevation above sea level, temperature, moisture, rainfall, water flow, soil, each in 255 equal steps "
            "of its own range; the page states each step"},
    };
}

int HtmlPageWriter::helperThreads(const MapRequest& request, const WritingPlan& plan) const
{
    // Each layer's range is found a row a thread: more threads than any of
    // its encoders use.
    const int pictures
        = std::max(pngWritingThreads(2 * request.mapWidth, 3 * request.mapHeight, PngPicture::Kind::Rgb8, plan.threads),
            rowThreadCount(request.mapHeight, plan.threads));
    return pictures - 1;
}

double HtmlPageWriter::bytesNeeded(const MapRequest& request, const WritingPlan& plan) const
{
    const int width = request.mapWidth;
    // One encoder at a time: a picture's PNG, a layer's bands or the rivers'
    // deflate, with the text's buffer and the description (a few kilobytes).
    const int height = request.mapHeight;
    const int bands = (height + ValueRowsPerBand - 1) / ValueRowsPerBand;
    const double layerBands
        = BandedDeflate::bytesNeeded(bands, static_cast<std::size_t>(width) * ValueRowsPerBand, 0, plan.threads);
    const double encoder = std::max({pngWritingBytes(width, height, PngPicture::Kind::Rgb8, plan.threads), layerBands,
        DeflatedBytes::bytesNeeded()});
    return encoder + Base64Text::BufferBytes + 64 * 1024;
}
