// The globe window's redraw: a 600 x 600 view of a 2048 x 1024 map, on one
// thread and on every core. It has to keep up with the mouse while dragging.
#include "GlobeRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

static void BM_Globe600(benchmark::State& state)
{
    const int mapWidth = 2048;
    const int mapHeight = 1024;
    std::vector<std::uint32_t> map(static_cast<std::size_t>(mapWidth) * mapHeight);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    std::vector<std::uint32_t> view(600 * 600);
    const GlobePixels source{map.data(), mapWidth, mapHeight, static_cast<std::size_t>(mapWidth)};
    const GlobeTarget target{view.data(), 600, 600, 600};
    GlobeCamera camera{-30.0, 25.0, 1.0};
    for (auto _ : state) {
        drawGlobe(source, target, camera, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(view.data());
        camera.centreLonDegrees += 1.0;
    }
}
BENCHMARK(BM_Globe600)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
