// The render: every pixel of the map sampled on the sphere, coloured, then
// rivers and the composite.
//
// Pixel (x, y) of a W x H map is the map point lonFraction x / W, latFraction
// y / (H - 1): row 0 is the south pole, row H - 1 the north pole, column 0
// lonFraction 0 (longitude -180, GeoCoordinates.h). Its direction on the
// sphere is located exactly on the grid and interpolated from the finished
// planet's packed values (same bits as Planet::interpolate on the records);
// a second, estimated sample one column west and one
// row north gives the relief. Pixels are independent, so rows are shared out
// between threads; each row is computed the same way by whichever thread
// takes it, so the maps are the same bytes for any thread count. The rivers
// are drawn on the calling thread alone, segment after segment, since
// overlapping segments blend in list order. The panels are drawn in their
// places in the composite, which is complete when they are.
//
// Maps in any other projection take the same steps with their own sampling
// (ProjectedRows.cpp) and river placement (ProjectedRivers.cpp); the
// equirectangular map keeps this file's arithmetic, so its pictures do not
// depend on the projection code at all.
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "DirectionTable.h"
#include "LargeBlock.h"
#include "MapColouring.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "ProjectedRivers.h"
#include "ProjectedRows.h"
#include "RiverDrawing.h"
#include "RowWorkers.h"
#include "SampleGrid.h"
#include "SampleLocator.h"

namespace {

constexpr const char* MapsMessage = "Creating maps";
constexpr const char* BitmapsMessage = "Creating bitmaps";

// Everything one row needs, shared read-only between the threads.
struct RowJob {
    MapImages& maps;
    const Planet& shape;
    const SampleGrid& grid;
    const SampleLocator& locator;
    const DirectionTable& directions;
    const ColourScales& scales;
    float altShadeMul;
    int width;
    int height;
};

// The panels are drawn in their places in the composite (MapImages.h), so
// its step is done as soon as the rivers are.
void reportCompositeDone(ProgressCallback progress)
{
    if (!progress)
        return;
    progress(0.0f, BitmapsMessage);
    progress(1.0f, BitmapsMessage);
}

void renderRow(const RowJob& job, int y)
{
    const float v = DirectionTable::rowLatitude(y, job.height);
    const DirectionTable::Row rowTerms = DirectionTable::row(v);
    const bool hasNeighbourRow = y < job.height - 1;
    const float neighbourV = hasNeighbourRow ? DirectionTable::rowLatitude(y + 1, job.height) : 0.0f;
    for (int x = 0; x < job.width; ++x) {
        const float u = DirectionTable::columnLongitude(x, job.width);
        const Vec3 direction = job.directions.at(rowTerms, x);
        const SurfacePoint point = job.grid.interpolate(job.locator.locate(direction, v, u));
        const float neighbourU = DirectionTable::columnLongitude(x == 0 ? job.width - 1 : x - 1, job.width);
        const SurfacePoint neighbour
            = hasNeighbourRow ? job.grid.interpolate(job.shape.estimateSample(neighbourV, neighbourU)) : SurfacePoint{};
        MapRenderer::colourPixel(
            job.maps, x, y, point, hasNeighbourRow ? &neighbour : nullptr, job.altShadeMul, job.scales);
    }
}

} // namespace

double MapRenderer::bytesNeeded(int width, int height, bool projected)
{
    // The 2W x 3H composite, in which the six panels are drawn, and the W x H
    // river mask, three bytes a pixel, and one coverage byte a pixel when
    // projected.
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    return largeBlockBytes(3.0 * pixels) + largeBlockBytes(18.0 * pixels) + (projected ? largeBlockBytes(pixels) : 0.0);
}

bool MapRenderer::drawMaps(
    MapImages& maps, int width, int height, float altShadeMul, const FinishedPlanet& planet) const
{
    if (options.projection && !options.projection->isEquirectangular())
        return drawProjectedMaps(maps, width, height, altShadeMul, planet);
    maps.coverage.clear();
    if (!maps.allocate(width, height, options.blocks))
        return false;
    const int w = maps.ground.width;
    const int h = maps.ground.height;
    const ColourScales scales = ColourScales::from(planet);
    const SampleLocator locator(planet.shape());
    const DirectionTable directions(w);
    const RowJob job{maps, planet.shape(), planet.values(), locator, directions, scales, altShadeMul, w, h};
    // A planet without records (never configured) leaves the maps black.
    const bool sampled = w > 0 && !planet.values().empty();
    forEachRow(
        h, options.threads,
        [&job, sampled](int y) {
            if (sampled)
                renderRow(job, y);
        },
        options.progress, MapsMessage);
    drawRivers(planet.params(), maps.ground, maps.soil, maps.riverMask, options.progress);
    reportCompositeDone(options.progress);
    return true;
}

bool MapRenderer::drawProjectedMaps(
    MapImages& maps, int width, int height, float altShadeMul, const FinishedPlanet& planet) const
{
    if (!maps.allocate(width, height, options.blocks))
        return false;
    const int w = maps.ground.width;
    const int h = maps.ground.height;
    const int bands = ProjectedRows::bandCount(h);
    // One transform per thread: PROJ's objects may not be shared.
    std::vector<std::unique_ptr<ProjectionTransform>> transforms;
    try {
        maps.coverage.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        for (int i = 0; i < rowThreadCount(bands, options.threads); ++i) {
            transforms.push_back(options.projection->newTransform());
            if (!transforms.back())
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    const MapFrame frame{options.projection->extent(), w, h};
    const ColourScales scales = ColourScales::from(planet);
    const SampleLocator locator(planet.shape());
    const ProjectedRows rows{maps, planet.shape(), planet.values(), locator, scales, altShadeMul, frame};
    // A planet without records (never configured) leaves the maps black.
    const bool sampled = w > 0 && !planet.values().empty();
    // A band needs a few rows of coordinates; should even those be refused,
    // the render fails as if the pictures had been.
    std::atomic<bool> outOfMemory{false};
    forEachRowOnWorkers(
        bands, options.threads,
        [&rows, &transforms, &outOfMemory, sampled](int band, int worker) {
            if (!sampled || outOfMemory)
                return;
            try {
                rows.drawBand(band, *transforms[static_cast<std::size_t>(worker)]);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        },
        options.progress, MapsMessage);
    if (outOfMemory)
        return false;
    drawProjectedRivers(planet.params(), *transforms.front(), frame, maps, options.progress);
    reportCompositeDone(options.progress);
    return true;
}
