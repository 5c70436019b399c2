/*
 * Turns the elevation layer into a 16-bit grey PNG and describes that picture in JSON. Pixels and
 * the stored sea level go through the same clamped linear mapping, with one pair of limits, so
 * they can be compared directly. For the world variant those limits are first converted to metres,
 * because the layer is in metres too. The memory and thread estimates pass the same size and pixel
 * kind as the encoding, and have to change with it.
 */
#include "HeightmapWriter.h"

#include <cmath>
#include <cstring>

#include "DataLayers.h"
#include "JsonFile.h"
#include "PictureTexts.h"
#include "PngFile.h"

namespace {

std::string decimal(double value)
{
    // Nine significant digits are enough to read a float back exactly: 0.2f is written as
    // 0.200000003.
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

} // namespace

std::uint16_t heightmapSample(float elevation, float elevationLow, float elevationHigh)
{
    const double span = static_cast<double>(elevationHigh) - static_cast<double>(elevationLow);
    // Written as a negation so that a NaN span is caught along with a zero or reversed one, before
    // the division.
    if (!(span > 0.0))
        return 0;
    // In metres, low -4000 and high 6000 put the sea level 0 at 65535 * 4000 / 10000 = 26214.
    const double scaled
        = std::round(65535.0 * (static_cast<double>(elevation) - static_cast<double>(elevationLow)) / span);
    // Both limits are tested before the cast, since converting a double outside the 16-bit range
    // is undefined. A NaN elevation also ends here, as 0.
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 65535.0)
        return 65535;
    return static_cast<std::uint16_t>(scaled);
}

bool HeightmapWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    const DataLayers& layers = *products.layers;
    // The world variant's layer holds metres above sea level: the same
    // 16-bit scale from the lowest rock to the highest peak, in metres.
    const bool metres = layers.variant == EngineVariant::World;
    const PlanetParams& params = products.params;
    const float low = metres ? elevationMetres(params.elevationLow, params) : params.elevationLow;
    const float high = metres ? elevationMetres(params.elevationHigh, params) : params.elevationHigh;
    const float seaLevel = metres ? 0.0f : params.seaLevel;
    PngPicture png;
    png.kind = PngPicture::Kind::Grey16;
    png.width = layers.width;
    png.height = layers.height;
    // Captures the limits and layers by reference, which holds because writePng runs before this
    // function returns.
    png.fillRow = [&](int r, std::uint8_t* bytes) {
        const int y = layers.height - 1 - r; // the top row is the north pole
        for (int x = 0; x < layers.width; ++x) {
            const std::uint16_t sample = heightmapSample(layers.at(Layer::Elevation, x, y), low, high);
            std::memcpy(bytes + 2 * x, &sample, sizeof sample);
        }
    };
    png.texts = pictureTexts(products);
    // SeaLevel is a sample from 0 to 65535, while ElevationLow and ElevationHigh stay in the
    // planet's own units even when the pixels are scaled in metres.
    png.texts.insert(png.texts.end(),
        {
            {"SeaLevel", std::to_string(heightmapSample(seaLevel, low, high))},
            {"ElevationLow", decimal(params.elevationLow)},
            {"ElevationHigh", decimal(params.elevationHigh)},
        });
    // Lets a reader recover metres as MetresLow + sample * MetresPerStep; a range of 10000 m gives
    // steps of about 0.153 m.
    if (metres)
        png.texts.insert(png.texts.end(),
            {
                {"MetresLow", decimal(low)},
                {"MetresHigh", decimal(high)},
                {"MetresPerStep", decimal((static_cast<double>(high) - low) / 65535.0)},
            });
    return writePng(path, png, reason, products.threads);
}

double HeightmapWriter::bytesNeeded(const MapRequest& request, const WritingPlan& plan) const
{
    return pngWritingBytes(request.mapWidth, request.mapHeight, PngPicture::Kind::Grey16, plan.threads);
}

int HeightmapWriter::helperThreads(const MapRequest& request, const WritingPlan& plan) const
{
    return pngWritingThreads(request.mapWidth, request.mapHeight, PngPicture::Kind::Grey16, plan.threads) - 1;
}

nlohmann::ordered_json HeightmapWriter::description(const RunProducts& products) const
{
    const PlanetParams& params = products.params;
    nlohmann::ordered_json json = {
        {"format", "PNG, 16-bit greyscale"},
        {"width", products.request.mapWidth},
        {"height", products.request.mapHeight},
        {"projection", "longitude/latitude lattice"},
        {"scale",
            "sample = round(65535 * (elevation - elevationLow) / (elevationHigh - elevationLow)), linear, 0 the "
            "lowest rock, 65535 the highest"},
        {"elevationLow", jsonFloat(params.elevationLow)},
        {"elevationHigh", jsonFloat(params.elevationHigh)},
        {"seaLevelSample", heightmapSample(params.seaLevel, params.elevationLow, params.elevationHigh)},
        {"textChunks", {"Software", "Seed", "Settings", "SeaLevel", "ElevationLow", "ElevationHigh"}},
    };
    if (products.request.variant != EngineVariant::World)
        return json;
    const float low = elevationMetres(params.elevationLow, params);
    const float high = elevationMetres(params.elevationHigh, params);
    json["scale"] = "sample = round(65535 * (metres - metresLow) / (metresHigh - metresLow)), linear, metres above "
                    "sea level, 0 the lowest rock, 65535 the highest peak";
    json["metresLow"] = jsonFloat(low);
    json["metresHigh"] = jsonFloat(high);
    json["metresPerStep"] = (static_cast<double>(high) - low) / 65535.0;
    // Replaces the value set above, so that it agrees with the SeaLevel text, which is also worked
    // out on the metre scale.
    json["seaLevelSample"] = heightmapSample(0.0f, low, high);
    // Listed by hand: a text added in write() must be added here too.
    json["textChunks"] = {"Software", "Seed", "Settings", "SeaLevel", "ElevationLow", "ElevationHigh", "MetresLow",
        "MetresHigh", "MetresPerStep"};
    return json;
}
