// What the files add to a run: BM_DrawForWriters draws what a geoweave run
// at this width draws (the colour maps and the data layers), BM_Writers
// writes the files of one format, or of the default formats (every one but
// bmp), from it into the temporary folder as a run does (writeFiles). Their
// ratio bounds the writers' share of a whole run, which also generates the
// planet. BM_TileDeflate deflates the GeoTIFF's tiles, after the
// floating-point predictor, with zlib and with libdeflate at each one's
// fastest level, and says how large they came out.
//
//   build/bench/writers_bench
//
// Arguments: map width, thread count (0 = every core; the files are written
// on two threads, each file's encoding on every thread), format (its name in
// the benchmark's). The planet is a generated one (the default settings at
// 1024 pixels, N = 257), so the rivers' file holds real rivers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include "DataLayers.h"
#include "FileWriting.h"
#include "FinishedPlanet.h"
#include "LayerPyramid.h"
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

// The formats benchmarked: each alone, then the default set.
const char* const FormatNames[] = {"png", "bmp", "heightmap", "geotiff", "geojson", "html", "json", "default"};
constexpr int DefaultFormats = 7;

std::vector<OutputFormat> formatsOf(int index)
{
    if (index != DefaultFormats)
        return {*formatNamed(FormatNames[index])};
    return {OutputFormat::Png, OutputFormat::Heightmap, OutputFormat::GeoTiff, OutputFormat::GeoJson,
        OutputFormat::Html, OutputFormat::Json};
}

void BM_Writers(benchmark::State& state)
{
    const FinishedPlanet& planet = riverPlanet();
    const int width = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    state.SetLabel(FormatNames[state.range(2)]);
    Drawn drawn;
    if (!draw(drawn, width, threads)) {
        state.SkipWithError("not enough memory");
        return;
    }
    MapRequest request;
    request.mapWidth = width;
    request.mapHeight = width / 2;
    std::string error;
    const std::unique_ptr<Projection> projection = makeProjection(request.projection, error);
    const auto writers = writersFor(formatsOf(static_cast<int>(state.range(2))));
    RunProducts products{request, planet, planet.params(), *projection, &drawn.maps, &drawn.layers, {}};
    products.equirectangularMaps = &drawn.maps;
    products.threads = threads;
    for (const auto& writer : writers)
        products.files[writer->fileName()] = writer->description(products);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "geoweave-writers-bench";
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (const auto& writer : writers)
        paths.push_back(finalPathOf(*writer, folder.string()));
    double bytes = 0.0;
    for (auto _ : state) {
        // As a run does: one staged set, put in place when all are written,
        // ground.png's bytes shared with the page.
        SharedBytes groundPng;
        products.groundPng = &groundPng;
        StagedFiles staged(paths);
        if (RunOutcome written = writeFiles(writers, folder.string(), products, &staged, threads); !written)
            state.SkipWithError(written.message.c_str());
        bytes = 0.0;
        for (const std::string& path : paths)
            bytes += static_cast<double>(std::filesystem::file_size(path));
    }
    state.counters["MB written"] = bytes / 1e6;
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Writers)
    ->ArgNames({"width", "threads", "format"})
    ->ArgsProduct({{4096}, {0}, {0, 1, 2, 3, 4, 5, 6, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The GeoTIFF's full-size tiles of one layer, as the writer hands them to
// deflate: each row of floats split into byte planes, most significant
// first, and differenced.
std::vector<std::vector<std::uint8_t>> predictedTiles(const DataLayers& layers, Layer layer)
{
    const PyramidLevel full = pyramidLevels(layers.width, layers.height).front();
    std::vector<float> row(static_cast<std::size_t>(full.tilesAcross()) * TilePixels);
    std::vector<std::vector<std::uint8_t>> tiles;
    for (int ty = 0; ty < full.tilesDown(); ++ty) {
        fillTileRow(layers, layer, full, ty, row.data());
        for (int tx = 0; tx < full.tilesAcross(); ++tx) {
            std::vector<std::uint8_t> tile(TilePixels * sizeof(float));
            for (int r = 0; r < TileSize; ++r) {
                std::uint8_t* out = tile.data() + static_cast<std::size_t>(r) * TileSize * 4;
                for (int x = 0; x < TileSize; ++x) {
                    std::uint32_t bits;
                    std::memcpy(&bits, &row[static_cast<std::size_t>(tx) * TilePixels + r * TileSize + x], 4);
                    for (int b = 0; b < 4; ++b)
                        out[b * TileSize + x] = static_cast<std::uint8_t>(bits >> (24 - 8 * b));
                }
                for (int i = 4 * TileSize - 1; i > 0; --i)
                    out[i] = static_cast<std::uint8_t>(out[i] - out[i - 1]);
            }
            tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

// Argument: 0 zlib (level 1), 1 libdeflate (level 1). One thread.
void BM_TileDeflate(benchmark::State& state)
{
    Drawn drawn;
    if (!draw(drawn, 4096, 0)) {
        state.SkipWithError("not enough memory");
        return;
    }
    std::vector<std::vector<std::uint8_t>> tiles;
    for (int layer = 0; layer < LayerCount; ++layer)
        for (auto& tile : predictedTiles(drawn.layers, static_cast<Layer>(layer)))
            tiles.push_back(std::move(tile));
    const bool libdeflate = state.range(0) == 1;
    state.SetLabel(libdeflate ? "libdeflate" : "zlib");
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(nullptr, TilePixels * sizeof(float)) + 1024);
    double in = 0.0;
    double compressed = 0.0;
    for (auto _ : state) {
        in = compressed = 0.0;
        for (const auto& tile : tiles) {
            std::size_t length = 0;
            if (libdeflate) {
                length = libdeflate_zlib_compress(compressor, tile.data(), tile.size(), out.data(), out.size());
            } else {
                uLongf room = static_cast<uLongf>(out.size());
                compress2(out.data(), &room, tile.data(), static_cast<uLong>(tile.size()), 1);
                length = room;
            }
            in += static_cast<double>(tile.size());
            compressed += static_cast<double>(length);
        }
    }
    libdeflate_free_compressor(compressor);
    state.counters["MB in"] = in / 1e6;
    state.counters["MB out"] = compressed / 1e6;
    state.counters["MB/s"] = benchmark::Counter(in / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TileDeflate)->ArgName("library")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
