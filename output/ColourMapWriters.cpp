// The colour maps keep the renderer's pixels exactly: a PNG row is the
// picture's row counted from the top (pictures count from the bottom), each
// pixel's bytes reordered from blue, green, red to red, green, blue. A map in
// a projection other than the built-in equirectangular one adds alpha, 0 off
// the planet and 255 on it; the composite's six panels are each the map, so
// they share its coverage.
#include "ColourMapWriters.h"

#include <cstring>

#include "BitmapFile.h"
#include "LargeBlock.h"
#include "MapImages.h"
#include "PictureTexts.h"
#include "PngFile.h"

namespace {

nlohmann::ordered_json pictureDescription(const RunProducts& products, MapPicture picture)
{
    const Image& image = pictureOf(*products.maps, picture);
    nlohmann::ordered_json description = {
        {"width", image.width},
        {"height", image.height},
        {"projection", products.request.projection},
        {"orientation", "north up"},
    };
    if (picture == MapPicture::Composite)
        description["panels"] = {{"top", {"temperature", "moisture"}}, {"middle", {"elevation", "rainfall"}},
            {"bottom", {"ground", "soil"}}};
    else
        description["content"] = "ground cover, relief shading and rivers";
    return description;
}

// Maps drawn through a projection have a coverage, and may have pixels off
// the planet; they get alpha whether or not this one has any, so that the
// format follows the settings, never the picture: every map of a projection
// has the same format at any size.
bool hasAlpha(const MapImages& maps)
{
    return !maps.coverage.empty();
}

} // namespace

const Image& pictureOf(const MapImages& maps, MapPicture picture)
{
    return picture == MapPicture::Ground ? maps.ground : maps.composite;
}

void describeRgbRows(PngPicture& png, const Image& image)
{
    png.kind = PngPicture::Kind::Rgb8;
    png.width = image.width;
    png.height = image.height;
    png.fillRow = [&image](int r, std::uint8_t* bytes) {
        const Pixel* row = image.row(image.height - 1 - r);
        for (int x = 0; x < image.width; ++x) {
            bytes[3 * x] = row[x].red;
            bytes[3 * x + 1] = row[x].green;
            bytes[3 * x + 2] = row[x].blue;
        }
    };
}

namespace {

// The PNG of one of the colour maps, with the run's text chunks.
PngPicture colourPng(const RunProducts& products, MapPicture picture)
{
    const MapImages& maps = *products.maps;
    const Image& image = pictureOf(maps, picture);
    PngPicture png;
    if (!hasAlpha(maps)) {
        describeRgbRows(png, image);
    } else {
        png.kind = PngPicture::Kind::Rgba8;
        png.width = image.width;
        png.height = image.height;
        const bool composite = picture == MapPicture::Composite;
        png.fillRow = [&image, &maps, composite](int r, std::uint8_t* bytes) {
            const int y = image.height - 1 - r;
            const Pixel* row = image.row(y);
            for (int x = 0; x < image.width; ++x) {
                const bool on = composite ? maps.isOnCompositeMap(x, y) : maps.isOnMap(x, y);
                bytes[4 * x] = row[x].red;
                bytes[4 * x + 1] = row[x].green;
                bytes[4 * x + 2] = row[x].blue;
                bytes[4 * x + 3] = on ? 255 : 0;
            }
        };
    }
    png.texts = pictureTexts(products);
    return png;
}

} // namespace

double sharedGroundPngBytes(const MapRequest& request)
{
    // The texts are planet.json's settings and the seed: a kilobyte or two.
    constexpr double TextBytes = 64 * 1024;
    return largeBlockBytes(pngFileBytesAtMost(request.mapWidth, request.mapHeight, PngPicture::Kind::Rgb8, TextBytes));
}

const SharedBytes::Bytes* sharedGroundPng(const RunProducts& products, std::string& reason)
{
    if (!products.groundPng || !products.maps || hasAlpha(*products.maps))
        return nullptr;
    const auto capacity = static_cast<std::size_t>(sharedGroundPngBytes(products.request));
    return products.groundPng->get(
        capacity,
        [&products](SharedBytes::Bytes& bytes, std::string& why) {
            const PngSink append = [&bytes](const std::uint8_t* data, std::size_t length) {
                bytes.insert(bytes.end(), data, data + length);
                return true;
            };
            return encodePng(
                colourPng(products, MapPicture::Ground), PngCompressionLevel, append, why, products.threads);
        },
        reason);
}

bool ColourPngWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    if (picture == MapPicture::Ground && products.groundPng && !hasAlpha(*products.maps)) {
        const SharedBytes::Bytes* bytes = sharedGroundPng(products, reason);
        return bytes && writeFileBytes(path, bytes->data(), bytes->size(), reason);
    }
    return writePng(path, colourPng(products, picture), reason, products.threads);
}

double ColourPngWriter::bytesNeeded(const MapRequest& request, const WritingPlan& plan) const
{
    // Four bytes a pixel when the map has pixels off the planet, else three.
    const bool composite = picture == MapPicture::Composite;
    const int width = composite ? 2 * request.mapWidth : request.mapWidth;
    const int height = composite ? 3 * plan.colourMapHeight : plan.colourMapHeight;
    return pngWritingBytes(
        width, height, plan.projected ? PngPicture::Kind::Rgba8 : PngPicture::Kind::Rgb8, plan.threads);
}

int ColourPngWriter::helperThreads(const MapRequest& request, const WritingPlan& plan) const
{
    const bool composite = picture == MapPicture::Composite;
    const int width = composite ? 2 * request.mapWidth : request.mapWidth;
    const int height = composite ? 3 * plan.colourMapHeight : plan.colourMapHeight;
    return pngWritingThreads(
               width, height, plan.projected ? PngPicture::Kind::Rgba8 : PngPicture::Kind::Rgb8, plan.threads)
        - 1;
}

nlohmann::ordered_json ColourPngWriter::description(const RunProducts& products) const
{
    nlohmann::ordered_json description = pictureDescription(products, picture);
    description["format"] = hasAlpha(*products.maps) ? "PNG, 8-bit RGBA, transparent off the map" : "PNG, 8-bit RGB";
    return description;
}

bool BitmapWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    int error = 0;
    if (saveBitmap(pictureOf(*products.maps, picture), path.c_str(), products.request.bitmapLayout(), &error))
        return true;
    reason = error ? std::strerror(error) : UnknownWriteReason;
    return false;
}

nlohmann::ordered_json BitmapWriter::description(const RunProducts& products) const
{
    nlohmann::ordered_json description = pictureDescription(products, picture);
    description["format"] = products.request.bitmapLayout() == BitmapLayout::Desktop ? "BMP, 24-bit, 58-byte header"
                                                                                     : "BMP, 24-bit, 54-byte header";
    return description;
}

double BitmapWriter::bytesNeeded(const MapRequest&, const WritingPlan&) const
{
    return 0.0; // the rows go out straight from the picture
}
