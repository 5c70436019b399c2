// Map rendering speed: pixels per second for the ground map, the panels,
// the rivers and the composite (BM_Render, no files; BM_RenderAndSave with
// both files; BM_RenderProjected through PROJ's Mollweide projection, to
// set beside BM_Render at the same width), on an N = 257 planet whose records
// are filled from their positions.
//
//   build-render/bench/render_bench
//
// Arguments: map width, thread count (0 = every core). The projected map is
// W x W/2 like the equirectangular one (Mollweide's extent is twice as wide
// as it is high), so both sample the same number of pixels.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchPlanet.h"
#include "MapFiles.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "Projection.h"

namespace {

// Times drawing the maps of the shared planet, counting pixels per second.
void timeDrawing(benchmark::State& state, const MapRenderer& renderer, int width, int height)
{
    const BenchPlanet& bench = benchPlanet();
    for (auto _ : state) {
        MapImages maps;
        benchmark::DoNotOptimize(renderer.drawMaps(maps, width, height, 1.0f, *bench.finished));
        benchmark::DoNotOptimize(maps.composite.pixels);
    }
    state.counters["pixels/s"]
        = benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Render(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = width / 2;
    const MapRenderer renderer(RenderOptions{nullptr, static_cast<int>(state.range(1))});
    timeDrawing(state, renderer, width, height);
}
BENCHMARK(BM_Render)
    ->ArgNames({"width", "threads"})
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->Args({4096, 1})
    ->Args({4096, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RenderProjected(benchmark::State& state)
{
    std::string error;
    const std::unique_ptr<Projection> projection = makeProjection("mollweide", error);
    if (!projection) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int width = static_cast<int>(state.range(0));
    const int height = projection->mapHeight(width);
    RenderOptions options;
    options.threads = static_cast<int>(state.range(1));
    options.projection = projection.get();
    const MapRenderer renderer(options);
    timeDrawing(state, renderer, width, height);
}
BENCHMARK(BM_RenderProjected)
    ->ArgNames({"width", "threads"})
    ->Args({1024, 1})
    ->Args({4096, 1})
    ->Args({4096, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole call as the programs make it: maps, rivers, composite and both
// files (about 25 MB and 150 MB at 4096 x 2048), written to the temporary
// folder.
void BM_RenderAndSave(benchmark::State& state)
{
    const BenchPlanet& bench = benchPlanet();
    const int width = static_cast<int>(state.range(0));
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string ground = (folder / "geoweave-bench-grnd.bmp").string();
    const std::string composite = (folder / "geoweave-bench-all.bmp").string();
    const MapRenderer renderer(RenderOptions{nullptr, static_cast<int>(state.range(1))});
    for (auto _ : state) {
        if (!renderMapFiles(renderer, ground.c_str(), composite.c_str(), width, width / 2, 1.0f, *bench.finished))
            state.SkipWithError("the maps could not be written");
    }
    std::filesystem::remove(ground);
    std::filesystem::remove(composite);
    state.counters["pixels/s"]
        = benchmark::Counter(static_cast<double>(width) * (width / 2), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderAndSave)
    ->ArgNames({"width", "threads"})
    ->Args({4096, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
