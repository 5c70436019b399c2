// Sampling through a projection: every pixel's centre is taken back to
// longitude and latitude by the projection's inverse (MapFrame.h places the
// centres), then sampled on the sphere exactly as the equirectangular map
// samples its points: the direction located on the grid, the estimate's
// diamond tried first, and interpolated. Example: on a 4 x 2 Mollweide map
// (extent +-2 sqrt 2 by +-sqrt 2) pixel (2, 1) is centred at (0.707, 0.707),
// which the inverse takes to 51.96 E, 37.52 N: lonFraction 0.644,
// latFraction 0.708.
//
// The relief compares a pixel with its neighbour one column left and one row
// up on the map, sampled with the estimate alone, as on the equirectangular
// map. A pixel whose neighbour is off the map has no relief, nor have the
// top row and column 0 (projected maps do not wrap). So the light comes from
// the map's upper left whatever the projection.
//
// A band of rows is drawn top row first, so that each row's coordinates serve
// as the next row's neighbours: a band projects its rows and the one above
// it. Every pixel is computed from its own coordinates only, so the pictures
// are the same bytes for any thread count and any band size.
#include <algorithm>
#include <utility>
#include <vector>

#include "GeoCoordinates.h"
#include "MapRenderer.h"
#include "ProjectedRows.h"

namespace {

constexpr std::uint8_t OnMap = 255;

// Map fractions of the pixel centres of one row, and which are on the map.
struct RowPoints {
    std::vector<double> latFraction;
    std::vector<double> lonFraction;
    std::vector<std::uint8_t> onMap;

    void project(const MapFrame& frame, int y, ProjectionTransform& transform)
    {
        const std::size_t w = static_cast<std::size_t>(frame.width);
        lonFraction.resize(w);
        latFraction.resize(w);
        onMap.resize(w);
        const double planeY = frame.centreY(y);
        for (std::size_t x = 0; x < w; ++x) {
            lonFraction[x] = frame.centreX(static_cast<int>(x));
            latFraction[x] = planeY;
        }
        transform.toLonLat(lonFraction.data(), latFraction.data(), w, onMap.data());
        for (std::size_t x = 0; x < w; ++x) {
            lonFraction[x] = lonFractionOf(lonFraction[x]);
            latFraction[x] = latFractionOf(latFraction[x]);
        }
    }
};

} // namespace

void ProjectedRows::drawBand(int band, ProjectionTransform& transform) const
{
    const int first = band * BandRows;
    const int end = std::min(first + BandRows, frame.height);
    RowPoints above;
    RowPoints row;
    const bool hasAbove = end < frame.height;
    if (hasAbove)
        above.project(frame, end, transform);
    for (int y = end - 1; y >= first; --y) {
        row.project(frame, y, transform);
        const bool neighbourRow = y + 1 < frame.height;
        std::uint8_t* coverage = maps.coverage.data() + static_cast<std::size_t>(y) * frame.width;
        for (int x = 0; x < frame.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(x);
            if (!row.onMap[i])
                continue;
            const double v = row.latFraction[i];
            const double u = row.lonFraction[i];
            const Vec3 direction = Planet::directionAt(v, u);
            const SurfacePoint point
                = grid.interpolate(locator.locate(direction, static_cast<float>(v), static_cast<float>(u)));
            const bool hasNeighbour = neighbourRow && x > 0 && above.onMap[i - 1];
            SurfacePoint neighbour;
            if (hasNeighbour)
                neighbour = grid.interpolate(shape.estimateSample(
                    static_cast<float>(above.latFraction[i - 1]), static_cast<float>(above.lonFraction[i - 1])));
            MapRenderer::colourPixel(maps, x, y, point, hasNeighbour ? &neighbour : nullptr, altShadeMul, scales);
            coverage[i] = OnMap;
        }
        std::swap(above, row);
    }
}
