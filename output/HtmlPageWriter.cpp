#include "HtmlPageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

#include "ColourMapWriters.h"
#include "DataLayers.h"
#include "DirectionTable.h"
#include "GeoCoordinates.h"
#include "JsonFile.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "PageBlobs.h"
#include "PageTemplate.h"
#include "PlanetJsonWriter.h"
#include "PngFile.h"
#include "Projection.h"

namespace {

// zlib's level for the pictures and layers: the page's size counts more than
// the second its writing takes.
constexpr int CompressionLevel = 6;

// Where the stored cells of a W x H picture or layer lie: column x at
// longitude lon0 + x dLon, stored row r (north first) at latitude
// lat0 + r dLat, degrees. From the lattice's own functions of the map
// fractions, so the page follows them.
nlohmann::ordered_json latticeOf(float (*lonFraction)(int, int), float (*latFraction)(int, int), int w, int h)
{
    const double lon0 = lonDegrees(lonFraction(0, w));
    const double lonLast = lonDegrees(lonFraction(w - 1, w));
    const double lat0 = latDegrees(latFraction(h - 1, h));
    const double latLast = latDegrees(latFraction(0, h));
    return {{"width", w}, {"height", h}, {"lon0", lon0}, {"dLon", w > 1 ? (lonLast - lon0) / (w - 1) : 360.0},
        {"lat0", lat0}, {"dLat", h > 1 ? (latLast - lat0) / (h - 1) : -180.0}};
}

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
    double step = 0.0;
};

double valueAt(const DataLayers& layers, const PageValue& value, double seaLevel, int x, int y)
{
    const double v = layers.at(value.layer, x, y);
    return value.aboveSeaLevel ? v - seaLevel : v;
}

Quantisation quantisationOf(const DataLayers& layers, const PageValue& value, double seaLevel)
{
    if (layers.width == 0 || layers.height == 0)
        return {};
    double low = valueAt(layers, value, seaLevel, 0, 0);
    double high = low;
    for (int y = 0; y < layers.height; ++y)
        for (int x = 0; x < layers.width; ++x) {
            const double v = valueAt(layers, value, seaLevel, x, y);
            low = std::min(low, v);
            high = std::max(high, v);
        }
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
        text.finish();
        file.write("</script>\n");
    }

private:
    JsonFileStream& file;
};

void writePicture(Base64Text& text, const Image& image)
{
    PngPicture png;
    describeRgbRows(png, image);
    std::string reason;
    const PngSink sink = [&text](const std::uint8_t* bytes, std::size_t length) {
        text.add(bytes, length);
        return true;
    };
    if (!encodePng(png, CompressionLevel, sink, reason))
        throw std::runtime_error(reason);
}

void writeValues(Base64Text& text, const DataLayers& layers, const PageValue& value, double seaLevel,
    const Quantisation& quantisation)
{
    DeflatedBytes deflated(text, CompressionLevel);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(layers.width));
    for (int r = 0; r < layers.height; ++r) {
        const int y = layers.height - 1 - r;
        int before = 0;
        for (int x = 0; x < layers.width; ++x) {
            int q = 0;
            if (quantisation.step > 0.0) {
                const double steps = (valueAt(layers, value, seaLevel, x, y) - quantisation.offset) / quantisation.step;
                q = std::clamp(static_cast<int>(std::lround(steps)), 0, HtmlPageWriter::ValueSteps);
            }
            row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((q - before) & 0xFF);
            before = q;
        }
        deflated.add(row.data(), row.size());
    }
    deflated.finish();
}

std::uint16_t sixteenBits(double fraction)
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 65535.0));
}

void writeRivers(Base64Text& text, const GrowList<RiverVertex>& rivers)
{
    DeflatedBytes deflated(text, CompressionLevel);
    for (int i = 0; i + 1 < rivers.count; i += 2) {
        const RiverVertex& from = rivers.items[i];
        const RiverVertex& to = rivers.items[i + 1];
        const std::uint16_t numbers[4] = {sixteenBits(from.lonFraction), sixteenBits(from.latFraction),
            sixteenBits(to.lonFraction), sixteenBits(to.latFraction)};
        std::uint8_t bytes[8];
        for (int n = 0; n < 4; ++n) {
            bytes[2 * n] = static_cast<std::uint8_t>(numbers[n] & 0xFF);
            bytes[2 * n + 1] = static_cast<std::uint8_t>(numbers[n] >> 8);
        }
        deflated.add(bytes, sizeof bytes);
    }
    deflated.finish();
}

// The equirectangular maps at the run's width: the run's own when it drew
// them so, else drawn here.
const MapImages& equirectangularMaps(const RunProducts& products, MapImages& own)
{
    if (products.maps && products.projection.isEquirectangular())
        return *products.maps;
    // The whole map at the run's width, whatever the colour maps' region.
    const MapRequest& map = products.request;
    if (!MapRenderer().drawMaps(own, map.mapWidth, map.mapHeight, map.altShadeMul, products.planet))
        throw std::bad_alloc();
    return own;
}

bool drawsOwnMaps(const MapRequest& request)
{
    // The built-in map's names, whole; anything else (a region, or even a
    // CRS that is the equirectangular map) is counted as drawn again.
    return request.bounds.has_value() || (!request.projection.empty() && request.projection != "equirectangular");
}

} // namespace

std::string scriptSafeJson(const nlohmann::ordered_json& document)
{
    const std::string text = jsonText(document, -1);
    std::string safe;
    safe.reserve(text.size());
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
    if (marker == std::string_view::npos || !products.layers) {
        reason = "the page template has no place for the data";
        return false;
    }
    MapImages own;
    const MapImages& maps = equirectangularMaps(products, own);
    const DataLayers& layers = *products.layers;
    // The world variant's elevation layer is in metres above the sea already.
    const double seaLevel = layers.variant == EngineVariant::World ? 0.0 : products.params.seaLevel;

    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    std::vector<Quantisation> quantisations;
    for (const PageValue& value : Values) {
        quantisations.push_back(quantisationOf(layers, value, seaLevel));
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
                {"pictures", pictures}}},
        // The fraction functions DataLayers::sample places its cells with:
        // the page finds a point's cell by them.
        {"values",
            {{"lattice", latticeOf(cellLonFraction, cellLatFraction, layers.width, layers.height)},
                {"levels", ValueSteps}, {"layers", values}}},
        {"rivers", {{"segments", products.params.riverList.count / 2}}},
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
        text.blob(std::string("map-") + picture.id, [&](Base64Text& out) { writePicture(out, maps.*picture.image); });
    for (std::size_t i = 0; i < std::size(Values); ++i)
        text.blob(std::string("value-") + Values[i].id,
            [&](Base64Text& out) { writeValues(out, layers, Values[i], seaLevel, quantisations[i]); });
    text.blob("river-segments", [&](Base64Text& out) { writeRivers(out, products.params.riverList); });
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

double HtmlPageWriter::bytesNeeded(const MapRequest& request, int) const
{
    const int width = request.mapWidth;
    const double own = drawsOwnMaps(request) ? MapRenderer::bytesNeeded(width, request.mapHeight) : 0.0;
    // One encoder at a time: a picture's PNG or a layer's deflate, with the
    // text's buffer, a row of values and the description (a few kilobytes).
    const double encoder = std::max(pngWritingBytes(width, PngPicture::Kind::Rgb8), DeflatedBytes::bytesNeeded());
    return own + encoder + Base64Text::BufferBytes + static_cast<double>(width) + 64 * 1024;
}
