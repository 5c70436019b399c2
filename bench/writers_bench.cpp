// What the files add to a run: BM_DrawForWriters draws what a geoweave run
// at this width draws (the colour maps and the data layers), BM_Writers
// writes the files of the default formats from it (ground.png,
// composite.png, heightmap.png, layers.tif, rivers.geojson, planet.json)
// into the temporary folder as a run does (writeFiles). Their ratio bounds
// the writers' share of a whole run, which also generates the planet.
//
//   build/bench/writers_bench
//
// Arguments: map width, thread count (0 = every core; the files use two
// threads at most). The planet is a generated one (the default settings at
// 1024 pixels, N = 257), so the rivers' file holds real rivers.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "DataLayers.h"
#include "FileWriting.h"
#include "FinishedPlanet.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "Planet.h"
#include "Projection.h"
#include "RandomSource.h"
#include "StagedFiles.h"
#include "Writers.h"

namespace {

// Generated once, then kept as a run keeps it: only its finished copy.
const FinishedPlanet& riverPlanet()
{
    static const std::shared_ptr<const FinishedPlanet> finished = [] {
        Planet planet;
        PlanetParams params;
        planet.random.seedRandom(19800518);
        planet.configure(1024, 1.0f);
        planet.generate(params, nullptr);
        return FinishedPlanet::make(planet, params, MapRequest{});
    }();
    return *finished;
}

struct Drawn {
    MapImages maps;
    DataLayers layers;
};

bool draw(Drawn& drawn, int width, int threads)
{
    const FinishedPlanet& planet = riverPlanet();
    RenderOptions options;
    options.threads = threads;
    return MapRenderer(options).drawMaps(drawn.maps, width, width / 2, 1.0f, planet)
        && drawn.layers.sample(planet, width, width / 2, threads);
}

void BM_DrawForWriters(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Drawn drawn;
        if (!draw(drawn, width, static_cast<int>(state.range(1))))
            state.SkipWithError("not enough memory");
        benchmark::DoNotOptimize(drawn.maps.composite.pixels);
    }
}
BENCHMARK(BM_DrawForWriters)
    ->ArgNames({"width", "threads"})
    ->Args({4096, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Writers(benchmark::State& state)
{
    const FinishedPlanet& planet = riverPlanet();
    const int width = static_cast<int>(state.range(0));
    Drawn drawn;
    if (!draw(drawn, width, static_cast<int>(state.range(1)))) {
        state.SkipWithError("not enough memory");
        return;
    }
    MapRequest request;
    request.mapWidth = width;
    request.mapHeight = width / 2;
    std::string error;
    const std::unique_ptr<Projection> projection = makeProjection(request.projection, error);
    const auto writers = writersFor(
        {OutputFormat::Png, OutputFormat::Heightmap, OutputFormat::GeoTiff, OutputFormat::GeoJson, OutputFormat::Json});
    RunProducts products{request, planet, planet.params(), *projection, &drawn.maps, &drawn.layers, {}};
    for (const auto& writer : writers)
        products.files[writer->fileName()] = writer->description(products);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "geoweave-writers-bench";
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (const auto& writer : writers)
        paths.push_back(finalPathOf(*writer, folder.string()));
    for (auto _ : state) {
        // As a run does: one staged set, put in place when all are written.
        StagedFiles staged(paths);
        if (RunOutcome written
            = writeFiles(writers, folder.string(), products, &staged, static_cast<int>(state.range(1)));
            !written)
            state.SkipWithError(written.message.c_str());
    }
    state.counters["river segments"] = planet.params().riverList.count / 2;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Writers)->ArgNames({"width", "threads"})->Args({4096, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
