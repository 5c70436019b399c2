// The render: every pixel of the map sampled on the sphere, coloured, then
// rivers, the composite and the two files.
//
// Pixel (x, y) of a W x H map is the map point lonFraction x / W, latFraction
// y / (H - 1): row 0 is the south pole, row H - 1 the north pole, column 0
// longitude 0. Its direction on the sphere is located exactly on the grid and
// interpolated; a second, estimated sample one column west and one row north
// gives the relief. Pixels are independent, so rows are shared out between
// threads; each row is computed the same way by whichever thread takes it,
// so the maps are the same bytes for any thread count.
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "MapColouring.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "RiverDrawing.h"
#include "SampleLocator.h"

namespace {

constexpr const char* MapsMessage = "Creating maps";
constexpr const char* BitmapsMessage = "Creating bitmaps";

// Everything one row needs, shared read-only between the threads.
struct RowJob {
    MapImages& maps;
    const Planet& planet;
    const SampleLocator& locator;
    const ColourScales& scales;
    float altShadeMul;
    int width;
    int height;
};

// Latitude fraction of row y. A one-row map has no pole-to-pole span, so its
// row lies on the equator.
float rowLatitude(int y, int height)
{
    if (height < 2)
        return 0.5f;
    return static_cast<float>(y) / static_cast<float>(height - 1);
}

void renderRow(const RowJob& job, int y)
{
    const float v = rowLatitude(y, job.height);
    const bool hasNeighbourRow = y < job.height - 1;
    const float neighbourV = hasNeighbourRow ? rowLatitude(y + 1, job.height) : 0.0f;
    const float w = static_cast<float>(job.width);
    for (int x = 0; x < job.width; ++x) {
        const float u = static_cast<float>(x) / w;
        const Vec3 direction = Planet::directionAt(v, u);
        const SurfacePoint point = job.planet.interpolate(job.locator.locate(direction, v, u));
        SurfacePoint neighbour;
        if (hasNeighbourRow) {
            const float neighbourU = static_cast<float>(x == 0 ? job.width - 1 : x - 1) / w;
            neighbour = job.planet.interpolate(job.planet.estimateSample(neighbourV, neighbourU));
        }
        MapRenderer::colourPixel(job.maps, x, y, point, hasNeighbourRow ? &neighbour : nullptr, job.altShadeMul,
                                 job.scales);
    }
}

int threadCountFor(int requested, int rows)
{
    int threads = requested > 0 ? requested : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(threads, 1, std::max(rows, 1));
}

// Rows are handed out one at a time from a shared counter. The calling thread
// renders too and is the only one that reports progress: 0 before the first
// row, then after each row it finishes the fraction of rows done so far by
// all threads, which never falls, and 1 at the end.
void renderRows(const RowJob& job, int requestedThreads, ProgressCallback progress)
{
    std::atomic<int> nextRow{0};
    std::atomic<int> rowsDone{0};
    const auto work = [&](bool reporting) {
        for (;;) {
            const int y = nextRow.fetch_add(1);
            if (y >= job.height)
                return;
            renderRow(job, y);
            const int done = rowsDone.fetch_add(1) + 1;
            if (reporting && progress)
                progress(static_cast<float>(done) / static_cast<float>(job.height), MapsMessage);
        }
    };
    if (progress)
        progress(0.0f, MapsMessage);

    std::vector<std::thread> helpers;
    const int threads = threadCountFor(requestedThreads, job.height);
    try {
        helpers.reserve(static_cast<std::size_t>(threads - 1));
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back(work, false);
    } catch (const std::exception&) {
        // Fewer helpers (or none) only make the render slower: the calling
        // thread takes whatever rows are left.
    }
    work(true);
    for (std::thread& helper : helpers)
        helper.join();
    if (progress)
        progress(1.0f, MapsMessage);
}

void assembleComposite(MapImages& maps, ProgressCallback progress)
{
    const int h = maps.ground.height;
    for (int y = 0; y < h; ++y) {
        if (progress)
            progress(static_cast<float>(y) / static_cast<float>(h), BitmapsMessage);
        maps.copyPanelRows(y, y + 1);
    }
    if (progress)
        progress(1.0f, BitmapsMessage);
}

} // namespace

double MapRenderer::bytesNeeded(int width, int height)
{
    // Seven W x H pictures and the 2W x 3H composite, three bytes a pixel.
    return 39.0 * static_cast<double>(width) * static_cast<double>(height);
}

bool MapRenderer::drawMaps(MapImages& maps, int width, int height, float altShadeMul, const PlanetParams& params,
                           const Planet& planet) const
{
    if (!maps.allocate(width, height))
        return false;
    const int w = maps.ground.width;
    const int h = maps.ground.height;
    const ColourScales scales = ColourScales::from(params, planet);
    if (w > 0 && h > 0 && planet.points) {
        const SampleLocator locator(planet);
        const RowJob job{maps, planet, locator, scales, altShadeMul, w, h};
        renderRows(job, options.threads, options.progress);
    } else if (options.progress) {
        options.progress(1.0f, MapsMessage);
    }
    drawRivers(params, maps.ground, maps.soil, maps.riverMask, options.progress);
    assembleComposite(maps, options.progress);
    return true;
}

RenderOutcome MapRenderer::render(const char* groundFileName, const char* compositeFileName, int width, int height,
                                  float altShadeMul, const PlanetParams& params, const Planet& planet) const
{
    RenderOutcome outcome;
    MapImages maps;
    if (!drawMaps(maps, width, height, altShadeMul, params, planet)) {
        outcome.failure = RenderOutcome::Failure::OutOfMemory;
        return outcome;
    }
    const std::pair<const char*, const Image*> files[] = {{groundFileName, &maps.ground},
                                                          {compositeFileName, &maps.composite}};
    for (const auto& [name, image] : files) {
        if (!name)
            continue;
        int error = 0;
        if (!image->save(name, options.layout, &error)) {
            outcome.failure = RenderOutcome::Failure::CannotWrite;
            outcome.fileName = name;
            outcome.systemError = error;
            return outcome;
        }
    }
    return outcome;
}
