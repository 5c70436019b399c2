// The globe window's redraw: a 600 x 600 view of a 2048 x 1024 map, on one
// thread and on every core. It has to keep up with the mouse while dragging,
// where every step moves the centre, so the orthographic projection for the
// new centre and each thread's transform are made inside the timed redraw.
// A repaint or a zoom keeps the centre and reuses them. The set-up alone is
// timed too, beside what the general projection factory would cost for the
// same centre (it searches the extent and checks the inverse).
//
// The redraws report wall time and the processor time of the whole process,
// both threads together: on a machine shared with other work the wall time
// of two threads waits for a free core, while the processor time does not.
#include "GlobeRenderer.h"
#include "Projection.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int MapWidth = 2048;
constexpr int MapHeight = 1024;
constexpr int ViewSize = 600;
constexpr double DragStepPixels = 5.0; // the mouse's move between two redraws

struct GlobeScene {
    std::vector<std::uint32_t> map;
    std::vector<std::uint32_t> view;
    GlobePixels source;
    GlobeTarget target;

    GlobeScene()
        : map(static_cast<std::size_t>(MapWidth) * MapHeight)
        , view(static_cast<std::size_t>(ViewSize) * ViewSize)
    {
        for (std::size_t i = 0; i < map.size(); ++i)
            map[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
        source = {map.data(), MapWidth, MapHeight, static_cast<std::size_t>(MapWidth)};
        target = {view.data(), ViewSize, ViewSize, static_cast<std::size_t>(ViewSize)};
    }
};

// Pixels of the view per second, the rate a user sees.
void countPixels(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * ViewSize * ViewSize);
}

} // namespace

// A drag step: the centre moves with the mouse before each redraw.
static void BM_Globe600(benchmark::State& state)
{
    GlobeScene scene;
    GlobeRenderer renderer;
    GlobeCamera camera{-30.0, 25.0, 1.0};
    for (auto _ : state) {
        renderer.draw(scene.source, scene.target, camera, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(scene.view.data());
        camera = turnedBy(camera, -DragStepPixels, 0.0, globeRadius(ViewSize, ViewSize, camera.zoom));
    }
    countPixels(state);
}
BENCHMARK(BM_Globe600)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A repaint with the centre unchanged.
static void BM_Globe600Repaint(benchmark::State& state)
{
    GlobeScene scene;
    GlobeRenderer renderer;
    const GlobeCamera camera{-30.0, 25.0, 1.0};
    for (auto _ : state) {
        renderer.draw(scene.source, scene.target, camera, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(scene.view.data());
    }
    countPixels(state);
}
BENCHMARK(BM_Globe600Repaint)
    ->ArgName("threads")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The projection and one transform for a new centre, as a drag step makes them.
static void BM_GlobeCentreSetUp(benchmark::State& state)
{
    LonLat centre{-30.0, 25.0};
    std::string error;
    for (auto _ : state) {
        const std::unique_ptr<Projection> projection = makeOrthographic(centre, error);
        benchmark::DoNotOptimize(projection ? projection->newTransform() : nullptr);
        centre.lonDegrees = centre.lonDegrees >= 179.0 ? -180.0 : centre.lonDegrees + 1.0;
    }
}
BENCHMARK(BM_GlobeCentreSetUp)->Unit(benchmark::kMillisecond);

// The same projection from the general factory, which searches its extent.
static void BM_GlobeCentreSearched(benchmark::State& state)
{
    int lon = -30;
    std::string error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(makeProjection("orthographic:25," + std::to_string(lon), error));
        lon = lon >= 179 ? -180 : lon + 1;
    }
}
BENCHMARK(BM_GlobeCentreSearched)->Unit(benchmark::kMillisecond);
