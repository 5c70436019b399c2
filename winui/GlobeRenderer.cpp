/*
 * Draws the globe by inverse projection: for each target pixel the disc covers, drawGlobe works
 * out the sphere point seen there, turns it into longitude and latitude about the camera's centre
 * and takes the nearest map pixel. Radius and centre come from the small functions above it.
 * turnedBy is given the radius, so a drag follows the surface only when the caller passes the
 * radius the globe is drawn with. Rows share only values that are read, so they can be drawn in
 * parallel.
 */
#include "GlobeRenderer.h"

#include "GeoCoordinates.h"
#include "RowWorkers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;

// The map pixel showing longitude and latitude (radians); nearest sample, the
// longitude wrapping round, the latitude held inside the poles.
std::uint32_t mapPixel(const GlobePixels& map, double lonRadians, double latRadians)
{
    double column = std::floor(lonFractionOf(lonRadians * DegreesPerRadian) * map.width);
    // Brings a column outside the map back round: with a width of 360, column 360 becomes 0 and -1
    // becomes 359.
    column -= std::floor(column / map.width) * map.width;
    const int x = std::clamp(static_cast<int>(column), 0, map.width - 1);
    // Latitude 90 gives row 0, but -90 gives exactly height, one past the last row, which the
    // clamp brings back.
    const double row = std::floor((90.0 - latRadians * DegreesPerRadian) / 180.0 * map.height);
    const int y = std::clamp(static_cast<int>(row), 0, map.height - 1);
    return map.pixels[static_cast<std::size_t>(y) * map.stride + static_cast<std::size_t>(x)];
}

std::uint32_t dimmed(std::uint32_t colour, double coverage)
{
    const auto channel = [&](int shift) {
        const double value = static_cast<double>((colour >> shift) & 0xFFu) * coverage;
        // Adding 0.5 rounds to nearest: 255 at coverage 0.5 is 127.5, stored as 128.
        return static_cast<std::uint32_t>(value + 0.5) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

} // namespace

double globeRadius(int viewWidth, int viewHeight, double zoom)
{
    return 0.45 * std::min(viewWidth, viewHeight) * std::clamp(zoom, GlobeMinZoom, GlobeMaxZoom);
}

double globeCentreX(int viewWidth)
{
    // The integer division comes first: widths 100 and 101 both give 50.5, the middle of column
    // 50.
    return viewWidth / 2 + 0.5;
}

double globeCentreY(int viewHeight)
{
    return viewHeight / 2 + 0.5;
}

GlobeCamera turnedBy(const GlobeCamera& camera, double dx, double dy, double radiusPixels)
{
    GlobeCamera turned = camera;
    // Written as a negation so that NaN is caught too, along with zero and negative radii.
    if (!(radiusPixels > 0.0))
        return turned;
    double lon = camera.centreLonDegrees - dx / radiusPixels * DegreesPerRadian;
    // Wraps into -180 up to but not including 180: 190 becomes -170.
    lon -= std::floor((lon + 180.0) / 360.0) * 360.0;
    turned.centreLonDegrees = lon;
    turned.centreLatDegrees = std::clamp(camera.centreLatDegrees + dy / radiusPixels * DegreesPerRadian, -90.0, 90.0);
    return turned;
}

void drawGlobe(const GlobePixels& map, const GlobeTarget& target, const GlobeCamera& camera, int threads)
{
    if (target.width <= 0 || target.height <= 0)
        return;
    const bool hasMap = map.pixels && map.width > 0 && map.height > 0;
    const double radius = globeRadius(target.width, target.height, camera.zoom);
    const double cx = globeCentreX(target.width);
    const double cy = globeCentreY(target.height);
    const double lon0 = camera.centreLonDegrees / DegreesPerRadian;
    const double lat0 = camera.centreLatDegrees / DegreesPerRadian;
    const double sinLat0 = std::sin(lat0);
    const double cosLat0 = std::cos(lat0);

    forEachRow(
        target.height, threads,
        [&](int row) {
            std::uint32_t* out = target.pixels + static_cast<std::size_t>(row) * target.stride;
            // Plane y, north up, in globe radii, at the middle of the pixel.
            const double y = (cy - (row + 0.5)) / radius;
            const double rimY = std::abs(y) * radius;
            if (!hasMap || rimY > radius + 0.5) {
                std::fill(out, out + target.width, GlobeSpace);
                return;
            }
            for (int column = 0; column < target.width; ++column) {
                const double x = ((column + 0.5) - cx) / radius;
                const double rho = std::sqrt(x * x + y * y);
                // How much of the pixel the disc covers, over one pixel of rim.
                const double coverage = std::clamp(radius - rho * radius + 0.5, 0.0, 1.0);
                if (coverage <= 0.0) {
                    out[column] = GlobeSpace;
                    continue;
                }
                // Rim pixels just outside the disc show its edge.
                const double scale = rho > 1.0 ? 1.0 / rho : 1.0;
                const double px = x * scale;
                const double py = y * scale;
                // Depth towards the viewer; rounding at the rim can take the difference just below
                // zero, where sqrt would give NaN.
                const double z = std::sqrt(std::max(0.0, 1.0 - (px * px + py * py)));
                // Tilts the point by the centre latitude. At the middle x and y are 0 and z is 1,
                // so this gives lat0 and the next line lon0.
                const double lat = std::asin(std::clamp(z * sinLat0 + py * cosLat0, -1.0, 1.0));
                const double lon = lon0 + std::atan2(px, z * cosLat0 - py * sinLat0);
                const std::uint32_t colour = mapPixel(map, lon, lat);
                out[column] = coverage >= 1.0 ? (colour | 0xFF000000u) : dimmed(colour, coverage);
            }
        },
        nullptr, nullptr);
}
