// Each row of the view goes through the projection in one call: the plane
// points of the pixels the disc covers are gathered, the worker's transform
// turns them into longitudes and latitudes together, and each pixel takes
// the map pixel there. The soft rim is one pixel wide, centred on the edge:
// a pixel whose middle lies less than half a pixel outside the disc has its
// plane point pulled onto the disc, just inside the edge so that PROJ still
// takes it, and every rim pixel's colour is dimmed by how much of it the
// disc covers.
//
// Example: a 600 x 600 view at zoom 1 has a globe of radius 270 pixels
// centred on (300.5, 300.5); pixel (300, 300) is the plane point (0, 0), the
// camera's centre, and pixel (570, 300), whose middle lies 270 pixels east,
// is (1, 0), the edge of the disc: the point 90 degrees east of the centre
// along the great circle through it.
#include "GlobeRenderer.h"

#include "GeoCoordinates.h"
#include "RowWorkers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;

// How far inside the disc's edge (globe radii) a rim pixel's point is put:
// PROJ refuses points beyond the edge, and this is far above the rounding
// of x * scale, yet far below a pixel.
constexpr double RimInset = 1e-12;

// The map pixel showing longitude and latitude (degrees); nearest sample, the
// longitude wrapping round, the latitude held inside the poles.
std::uint32_t mapPixel(const GlobePixels& map, double lonDegrees, double latDegrees)
{
    double column = std::floor(lonFractionOf(lonDegrees) * map.width);
    column -= std::floor(column / map.width) * map.width;
    const int x = std::clamp(static_cast<int>(column), 0, map.width - 1);
    const double row = std::floor((90.0 - latDegrees) / 180.0 * map.height);
    const int y = std::clamp(static_cast<int>(row), 0, map.height - 1);
    return map.pixels[static_cast<std::size_t>(y) * map.stride + static_cast<std::size_t>(x)];
}

std::uint32_t dimmed(std::uint32_t colour, double coverage)
{
    const auto channel = [&](int shift) {
        const double value = static_cast<double>((colour >> shift) & 0xFFu) * coverage;
        return static_cast<std::uint32_t>(value + 0.5) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

} // namespace

struct GlobeRenderer::Disc {
    double radius; // pixels
    double cx;     // the view's centre, pixels from the left edge
    double cy;     // the view's centre, pixels from the top edge
};

double globeRadius(int viewWidth, int viewHeight, double zoom)
{
    return 0.45 * std::min(viewWidth, viewHeight) * std::clamp(zoom, GlobeMinZoom, GlobeMaxZoom);
}

double globeCentreX(int viewWidth)
{
    return viewWidth / 2 + 0.5;
}

double globeCentreY(int viewHeight)
{
    return viewHeight / 2 + 0.5;
}

GlobeCamera turnedBy(const GlobeCamera& camera, double dx, double dy, double radiusPixels)
{
    GlobeCamera turned = camera;
    if (!(radiusPixels > 0.0))
        return turned;
    double lon = camera.centreLonDegrees - dx / radiusPixels * DegreesPerRadian;
    lon -= std::floor((lon + 180.0) / 360.0) * 360.0;
    turned.centreLonDegrees = lon;
    turned.centreLatDegrees = std::clamp(camera.centreLatDegrees + dy / radiusPixels * DegreesPerRadian, -90.0, 90.0);
    return turned;
}

void GlobeRenderer::centreOn(LonLat centre)
{
    // A camera set from outside may lie beyond the date line or a pole; the
    // projection takes only -180..180 and -90..90.
    centre.lonDegrees -= std::floor((centre.lonDegrees + 180.0) / 360.0) * 360.0;
    centre.latDegrees = std::clamp(centre.latDegrees, -90.0, 90.0);
    if (projection && centre.lonDegrees == projectionCentre.lonDegrees
        && centre.latDegrees == projectionCentre.latDegrees)
        return;
    std::string error;
    projection = makeOrthographic(centre, error);
    projectionCentre = centre;
    ++projectionNumber;
}

void GlobeRenderer::drawRow(
    Worker& worker, const GlobePixels& map, const GlobeTarget& target, const Disc& disc, int row)
{
    std::uint32_t* out = target.pixels + static_cast<std::size_t>(row) * target.stride;
    const double y = (disc.cy - (row + 0.5)) / disc.radius;
    if (!worker.transform || std::abs(y) * disc.radius > disc.radius + 0.5) {
        std::fill(out, out + target.width, GlobeSpace);
        return;
    }
    // The row's pixels on the disc or its rim, as plane points.
    std::size_t count = 0;
    for (int column = 0; column < target.width; ++column) {
        const double x = ((column + 0.5) - disc.cx) / disc.radius;
        const double rho = std::sqrt(x * x + y * y);
        // How much of the pixel the disc covers, over one pixel of rim.
        const double coverage = std::clamp(disc.radius - rho * disc.radius + 0.5, 0.0, 1.0);
        out[column] = GlobeSpace;
        if (coverage <= 0.0)
            continue;
        const double scale = rho > 1.0 - RimInset ? (1.0 - RimInset) / rho : 1.0;
        worker.x[count] = x * scale;
        worker.y[count] = y * scale;
        worker.column[count] = column;
        worker.coverage[count] = coverage;
        ++count;
    }
    worker.transform->toLonLat(worker.x.data(), worker.y.data(), count, worker.onMap.data());
    for (std::size_t i = 0; i < count; ++i) {
        if (!worker.onMap[i])
            continue; // off the map: stays space
        const std::uint32_t colour = mapPixel(map, worker.x[i], worker.y[i]);
        out[worker.column[i]] = worker.coverage[i] >= 1.0 ? (colour | 0xFF000000u) : dimmed(colour, worker.coverage[i]);
    }
}

void GlobeRenderer::draw(const GlobePixels& map, const GlobeTarget& target, const GlobeCamera& camera, int threads)
{
    if (target.width <= 0 || target.height <= 0)
        return;
    const bool hasMap = map.pixels && map.width > 0 && map.height > 0;
    if (hasMap)
        centreOn({camera.centreLonDegrees, camera.centreLatDegrees});
    if (!hasMap || !projection) {
        for (int row = 0; row < target.height; ++row) {
            std::uint32_t* out = target.pixels + static_cast<std::size_t>(row) * target.stride;
            std::fill(out, out + target.width, GlobeSpace);
        }
        return;
    }
    const Disc disc{
        globeRadius(target.width, target.height, camera.zoom), globeCentreX(target.width), globeCentreY(target.height)};
    const auto width = static_cast<std::size_t>(target.width);
    workers.resize(static_cast<std::size_t>(rowThreadCount(target.height, threads)));
    // Made on this thread before the rows start, as the map renderer makes its
    // transforms, so that no two threads set up PROJ at once. The buffers
    // grow only with the view.
    for (Worker& worker : workers) {
        if (worker.projectionNumber != projectionNumber) {
            worker.transform = projection->newTransform();
            worker.projectionNumber = projectionNumber;
        }
        if (worker.x.size() < width) {
            worker.x.resize(width);
            worker.y.resize(width);
            worker.onMap.resize(width);
            worker.column.resize(width);
            worker.coverage.resize(width);
        }
    }
    forEachRowOnWorkers(
        target.height, threads,
        [&](int row, int index) { drawRow(workers[static_cast<std::size_t>(index)], map, target, disc, row); }, nullptr,
        nullptr);
}

void drawGlobe(const GlobePixels& map, const GlobeTarget& target, const GlobeCamera& camera, int threads)
{
    GlobeRenderer renderer;
    renderer.draw(map, target, camera, threads);
}
