// Speed of the generation stages, in distinct points per second.
//
// Each stage runs on a planet of N = 129 (the default 512-pixel map),
// N = 257 (768 pixels) or N = 1025 (4096 pixels, about 2.5 GB) that has been
// generated up to that stage. The bare memory pass does a climate turn's
// reads and writes in the turn's orders without its arithmetic: the floor a
// turn is measured against (see the ClimateTurn / BareMemoryPass ratio).
// Stages that share their sweeps between the cores are timed by the wall
// clock.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "FinishedPlanet.h"
#include "GridTables.h"
#include "LargeBlock.h"
#include "Planet.h"
#include "RandomSource.h"
#include "Stages.h"

namespace {

int mapWidthFor(int gridSize)
{
    return gridSize == 257 ? 768 : gridSize == 513 ? 2048 : gridSize == 1025 ? 4096 : 512;
}

// Grids from this size on are kept one at a time: five of them would not fit.
constexpr int LargeGridSize = 1025;

struct Prepared {
    Planet planet;
    GridTables tables;
    PlanetParams params;
    float erosionScale = 0.0f;
};

// A planet of grid size N generated through the climate set-up, made once
// per size and user: benchmarks that change a planet's state for good (a
// fractal pass, the temperatures, the turns) each get their own. Its tables
// ask for the pages of the policy in force when it is made.
Prepared& preparedPlanet(const std::string& user, int gridSize)
{
    static std::map<std::pair<std::string, int>, std::unique_ptr<Prepared>> planets;
    if (gridSize >= LargeGridSize)
        for (auto& [key, planet] : planets)
            if (key.second >= LargeGridSize && key.first != user)
                planet.reset();
    std::unique_ptr<Prepared>& slot = planets[{user, gridSize}];
    if (!slot) {
        slot = std::make_unique<Prepared>();
        slot->params.moistureDraw = 0.02f;
        slot->params.turns = 0;
        slot->planet.random.seedRandom(19800518);
        slot->planet.configure(mapWidthFor(gridSize), 1.0f);
        slot->planet.generate(slot->params, nullptr);
        slot->erosionScale = setUpIterations(slot->planet, slot->tables, slot->params);
    }
    return *slot;
}

void countPoints(benchmark::State& state, const Planet& planet)
{
    state.counters["points/s"] = benchmark::Counter(
        static_cast<double>(planet.distinctPointCount()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["N"] = planet.gridSize;
}

void BM_WalkStoreEverywhere(benchmark::State& state)
{
    Prepared& p = preparedPlanet("shared", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        UniquePointIterator walk(p.planet);
        GridCoord slot;
        while (walk.next(slot)) {
            SurfacePoint working = p.planet.pointAt(slot);
            working.incomingMoisture += 0.0f;
            p.planet.storeEverywhere(working, slot);
        }
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

void BM_PrestoreNeighbours(benchmark::State& state)
{
    Prepared& p = preparedPlanet("shared", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        prestoreNeighbours(p.planet, p.tables);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

void BM_FractalPass(benchmark::State& state)
{
    // The elevation pass, which scales its draws by the roughness.
    Prepared& p = preparedPlanet("fractal", static_cast<int>(state.range(0)));
    SurfacePoint scratch[12];
    p.planet.random.seedRandom(7);
    for (auto _ : state) {
        p.planet.buildFractalField(FractalField::Elevation, p.params, scratch);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

void BM_SeaLevel(benchmark::State& state)
{
    Prepared& p = preparedPlanet("shared", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        calibrateSeaLevel(p.planet, p.tables, p.params);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

void BM_Temperatures(benchmark::State& state)
{
    Prepared& p = preparedPlanet("temperatures", static_cast<int>(state.range(0)));
    p.tables.recordLatLons(p.planet); // as stage 0 leaves them
    for (auto _ : state) {
        computeTemperatures(p.planet, p.tables, p.params);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

void BM_SetUpIterations(benchmark::State& state)
{
    Prepared& p = preparedPlanet("shared", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        p.erosionScale = setUpIterations(p.planet, p.tables, p.params);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

// One turn as the driver runs it: the results stay in the turns' tables
// (the records take them once, after the last turn).
void BM_ClimateTurn(benchmark::State& state)
{
    Prepared& p = preparedPlanet("turn", static_cast<int>(state.range(0)));
    int turn = 0;
    for (auto _ : state) {
        runClimateTurnInTables(p.planet, p.tables, p.params, turn++, p.erosionScale);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

// What the large pages pay: the same turn with every block on large pages
// (as a run has them, policy 0), on ordinary pages (1), and with only the
// tables the turns jump through on large pages (2). The planet is made
// afresh under each policy; the loop repeats the turn in memory already
// faulted in, so these rows show the address translation alone.
void BM_ClimateTurnPages(benchmark::State& state)
{
    const PagePolicy policies[3] = {PagePolicy::AllLarge, PagePolicy::AllOrdinary, PagePolicy::AsAsked};
    const int policy = static_cast<int>(state.range(1));
    pagePolicy = policies[policy];
    Prepared& p = preparedPlanet("pages " + std::to_string(policy), static_cast<int>(state.range(0)));
    pagePolicy = PagePolicy::AllLarge;
    int turn = 0;
    for (auto _ : state) {
        runClimateTurnInTables(p.planet, p.tables, p.params, turn++, p.erosionScale);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

// Writing the turns' results back into every record.
void BM_WriteClimateBack(benchmark::State& state)
{
    Prepared& p = preparedPlanet("turn", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        writeClimateBack(p.planet, p.tables);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

// The memory traffic of a turn without its arithmetic: each point's packed
// climate entry and its neighbours' entries read and written back, in walk
// order (every point taken as an inner one, whose neighbours lie at fixed
// distances; the ring points are under 1 % at N = 1025) and then through the
// water pass's entries, whose points are asked for a few entries ahead, as
// the turn does.
void BM_BareMemoryPass(benchmark::State& state)
{
    Prepared& p = preparedPlanet("bare", static_cast<int>(state.range(0)));
    Planet& planet = p.planet;
    GridTables& tables = p.tables;
    GridTables::ClimatePoint* points = tables.climate.data();
    const int records = static_cast<int>(tables.climate.size());
    const auto touch = [points](int record) {
        GridTables::ClimatePoint point = points[record];
        benchmark::DoNotOptimize(point);
        points[record] = point;
    };
    const int* codes = tables.iteration.data();
    const int count = static_cast<int>(tables.iteration.size());
    const auto neighboursOf = [&](int code, int out[6]) {
        if (code >= 0) {
            for (int k = 0; k < 6; ++k)
                out[k] = code + tables.innerOffset(k);
            return code;
        }
        const GridTables::IterationEntry& entry = tables.ringEntries[static_cast<size_t>(-1 - code)];
        for (int k = 0; k < 6; ++k)
            out[k] = entry.neighbour[k];
        return entry.self;
    };
    for (auto _ : state) {
        for (size_t i = 0; i < tables.walk.size(); ++i) {
            benchmark::DoNotOptimize(tables.fractions[i]);
            const int record = tables.recordOf(tables.walk[i]);
            for (int k = 0; k < 6; ++k) {
                const int neighbour = record + tables.innerOffset(k);
                if (neighbour >= 0 && neighbour < records)
                    touch(neighbour);
            }
            touch(record);
        }
        constexpr int Ahead = 8; // entries, as the turn asks for them ahead
        for (int k = 0; k < count; ++k) {
            int around[6];
            if (k + Ahead < count) {
                __builtin_prefetch(&points[neighboursOf(codes[k + Ahead], around)]);
                for (int n = 0; n < 6 && around[n] >= 0; ++n)
                    __builtin_prefetch(&points[around[n]]);
            }
            const int self = neighboursOf(codes[k], around);
            for (int n = 0; n < 6 && around[n] >= 0; ++n)
                touch(around[n]);
            touch(self);
        }
        benchmark::ClobberMemory();
    }
    countPoints(state, planet);
}

void BM_Rivers(benchmark::State& state)
{
    Prepared& p = preparedPlanet("shared", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        p.params.riverList.count = 0;
        makeRivers(p.planet, p.tables, p.params);
        benchmark::ClobberMemory();
    }
    countPoints(state, p.planet);
}

// The whole generation of the default 512-pixel planet (N = 129, ten turns).
void BM_GenerateDefault(benchmark::State& state)
{
    for (auto _ : state) {
        Planet planet;
        PlanetParams params;
        params.moistureDraw = 0.02f;
        planet.random.seedRandom(19800518);
        planet.configure(512, 1.0f);
        planet.generate(params, nullptr);
        benchmark::DoNotOptimize(params.seaLevel);
        state.counters["points/s"] = benchmark::Counter(
            static_cast<double>(planet.distinctPointCount()), benchmark::Counter::kIsIterationInvariantRate);
    }
}

// A whole generation and its finished copy, as a run makes them, with the
// blocks each stage gives back kept for the next (1, a run's store) or
// every block straight from the system and back (0). Timed by the process's
// processor time, which counts the system's faulting in of fresh pages.
void BM_GenerateBlocks(benchmark::State& state)
{
    const int gridSize = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto blocks = state.range(1) == 1 ? std::make_shared<LargeBlockStore>() : nullptr;
        Planet planet;
        PlanetParams params;
        planet.blocks = blocks.get();
        params.iterationList.blocks = blocks.get();
        params.riverList.blocks = blocks.get();
        params.moistureDraw = 0.02f;
        planet.random.seedRandom(19800518);
        planet.configure(mapWidthFor(gridSize), 1.0f);
        planet.generate(params, nullptr);
        const auto finished = FinishedPlanet::make(planet, params, MapRequest{}, blocks);
        benchmark::DoNotOptimize(finished.get());
        countPoints(state, planet);
    }
}

// Configuring a planet: the memory check, the allocation and first values
// of the records (the work before the first stage heading), on large pages
// as a run has them (policy 0) and on ordinary pages (1).
void BM_Configure(benchmark::State& state)
{
    const int gridSize = static_cast<int>(state.range(0));
    pagePolicy = state.range(1) == 1 ? PagePolicy::AllOrdinary : PagePolicy::AllLarge;
    for (auto _ : state) {
        Planet planet;
        planet.configure(mapWidthFor(gridSize), 1.0f);
        benchmark::DoNotOptimize(planet.points);
        countPoints(state, planet);
    }
    pagePolicy = PagePolicy::AllLarge;
}

} // namespace

BENCHMARK(BM_Configure)->Args({257, 0})->Args({1025, 0})->Args({1025, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkStoreEverywhere)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrestoreNeighbours)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FractalPass)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeaLevel)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Temperatures)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetUpIterations)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClimateTurn)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClimateTurnPages)
    ->Args({1025, 0})
    ->Args({1025, 1})
    ->Args({1025, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WriteClimateBack)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareMemoryPass)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rivers)->Arg(129)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateDefault)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenerateBlocks)->Args({513, 0})->Args({513, 1})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
