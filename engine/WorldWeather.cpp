// Weather of the world variant: the console variant's climate turns on one fixed grid,
// the full grid's rain and moisture interpolated from it.
//
// The air pass moves moisture one grid step a turn, so on the full grid the
// distance the air reaches inland in a number of turns would shrink with
// every doubling of the map. Here the turns run on a grid of its own, always
// N = WeatherGridSize, whatever the map size: the counter-based fractal
// passes (WorldFractal.cpp) give it the very elevations, roughness and
// temperature offsets that the full grid holds at the points they share, and
// it takes the full grid's sea level and highest elevation, so its coasts and
// its air capacity are the full grid's. The turns are those of the console
// variant (evaporation, the moisture pool, rain out of what the air ahead
// cannot hold, hand-on by move fractions, the water pass in elevation order).
//
// Why N = 257: a step is then about 27 km on an Earth-sized planet (the
// icosahedron edge, 63.4 degrees, over 256 steps), and the air pass costs
// 0.66 million points a turn, a few milliseconds; N = 513 costs four times as
// much for every turn and needs twice as many turns to carry the air equally
// far inland, eight times in all, for rain maps that differ from the 257 ones
// only in detail finer than the coarsest map geoweave makes at width 512
// (N = 129). The rain of the last turn is patchy by construction (the air
// rains where it meets rising ground), so the drained rain of the rivers is
// the mean of the second half of the turns, when the air has crossed the
// continents; the rainfall layer stays the rain of the last turn.
//
// Interpolation: the weather grid's points are every s-th slot of a full
// grid of N = s (WeatherGridSize - 1) + 1 (s a power of two), so a full slot
// (x, y) lies in the weather cell (x / s, y / s) at offset (x mod s, y mod s)
// / s, and takes the barycentric mean of that cell's triangle: the flat
// icosahedron triangle the radial projection carries onto the sphere, the
// same weights as map sampling (cornerWeights). A full grid coarser than the
// weather grid takes the weather points it shares. Worked example, full
// N = 1025 (s = 4): slot (6, 5) lies in cell (1, 1) at (0.5, 0.25), the
// lower triangle (a >= b): 0.25 V(2, 2) + 0.25 V(2, 1) + 0.5 V(1, 1).
#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "ParallelSweep.h"
#include "Stages.h"
#include "WorldStages.h"

namespace {

constexpr int BalancingRounds = 100;
// Smoothing passes of the interpolated weather at most (smoothWeather).
constexpr int MostSmoothingPasses = 8;

// The weather grid's value of one field at full slot (d, x, y).
struct WeatherSampler {
    const Planet& weather;
    int fullLast;    // N - 1 of the full grid
    int weatherLast; // N - 1 of the weather grid

    template <typename Field> float at(const GridCoord& slot, Field field) const
    {
        const int d = slot.diamond;
        const int x = slot.x;
        const int y = slot.y;
        if (fullLast <= weatherLast) {
            const int s = weatherLast / fullLast;
            return field(weather.pointAt(d, x * s, y * s));
        }
        const int s = fullLast / weatherLast;
        int cx = x / s;
        int cy = y / s;
        if (cx == weatherLast)
            --cx;
        if (cy == weatherLast)
            --cy;
        const float inv = 1.0f / static_cast<float>(s);
        const float a = static_cast<float>(x - cx * s) * inv; // exact: s is a power of two
        const float b = static_cast<float>(y - cy * s) * inv;
        if (a >= b)
            return b * field(weather.pointAt(d, cx + 1, cy + 1)) + (a - b) * field(weather.pointAt(d, cx + 1, cy))
                + (1.0f - a) * field(weather.pointAt(d, cx, cy));
        return (b - a) * field(weather.pointAt(d, cx, cy + 1)) + a * field(weather.pointAt(d, cx + 1, cy + 1))
            + (1.0f - b) * field(weather.pointAt(d, cx, cy));
    }
};

// Sinkhorn-Knopp balancing of the move fractions (Sinkhorn and Knopp,
// "Concerning nonnegative matrices and doubly stochastic matrices", Pacific
// Journal of Mathematics 21, 1967): the rows of the hand-on matrix sum to 1
// by construction (a point hands on all its moisture), but the columns, the
// shares a point receives from its neighbours, sum to 1 only where the
// lattice is regular. Along the icosahedron's edges the neighbours of the
// two sides see the lattice turned, and the points there receive more or
// less than they send: air piles up or thins out on a line one cell wide,
// and so does the rain. Scaling the columns to 1 and the rows back to 1 in
// turn converges to fractions whose columns and rows both sum to 1, the
// least change of the fractions that lets evenly moist air stay even;
// the eastward drift of each point's fractions stays.
void balanceMoveFractions(GridTables& tables)
{
    const size_t count = tables.walk.size();
    // For every hand-on i -> k: the walk position it goes to, and the place
    // of the reverse hand-on k -> i among k's, so that each point gathers
    // what it receives on its own, and the cores share the rounds.
    LargeTable<int> to(count * 6, -1);
    LargeTable<int> back(count * 6, -1);
    LargeTable<double> share(count * 6, 0.0);
    for (size_t i = 0; i < count; ++i) {
        int around[6];
        const int n = tables.neighbourRecordsOf(tables.recordOf(tables.walk[i]), around);
        for (int k = 0; k < n; ++k) {
            to[i * 6 + static_cast<size_t>(k)] = tables.walkIndexOfRecord[static_cast<size_t>(around[k])];
            share[i * 6 + static_cast<size_t>(k)] = tables.fractions[i].of[k];
        }
    }
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 6; ++k) {
            const int j = to[i * 6 + k];
            if (j < 0)
                continue;
            for (size_t m = 0; m < 6; ++m)
                if (to[static_cast<size_t>(j) * 6 + m] == static_cast<int>(i))
                    back[i * 6 + k] = static_cast<int>(static_cast<size_t>(j) * 6 + m);
        }
    LargeTable<double> received(count);
    const int points = static_cast<int>(count);
    const int parts = sweepPartsFor(points);
    for (int round = 0; round < BalancingRounds; ++round) {
        sweepInParallel(points, parts, [&](int, int begin, int end) {
            for (int i = begin; i < end; ++i) {
                double sum = 0.0;
                for (size_t k = 0; k < 6; ++k) {
                    const int from = back[static_cast<size_t>(i) * 6 + k];
                    if (from >= 0)
                        sum += share[static_cast<size_t>(from)];
                }
                received[static_cast<size_t>(i)] = sum;
            }
        });
        sweepInParallel(points, parts, [&](int, int begin, int end) {
            for (int i = begin; i < end; ++i) {
                double* mine = &share[static_cast<size_t>(i) * 6];
                double sent = 0.0;
                for (size_t k = 0; k < 6; ++k) {
                    const int j = to[static_cast<size_t>(i) * 6 + k];
                    if (j >= 0)
                        mine[k] /= received[static_cast<size_t>(j)];
                    sent += mine[k];
                }
                for (size_t k = 0; k < 6; ++k)
                    mine[k] /= sent;
            }
        });
    }
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 6; ++k)
            tables.fractions[i].of[k] = static_cast<float>(share[i * 6 + k]);
}

// Linear interpolation leaves a kink on every line of the weather grid, and
// the icosahedron's edges are such lines, where the triangles of two
// diamonds meet at an angle; a few passes of neighbour averaging on the full
// grid, one for every full-grid step of a weather cell, round the kinks off.
// A point without rain keeps none, so the land without rain stays the same
// at every size. Each pass reads the last one's values alone: the same
// result on any number of threads.
void smoothWeather(Planet& planet, const GridTables& full, int passes)
{
    if (passes <= 0)
        return;
    const int records = planet.recordCount();
    LargeTable<float> rain(static_cast<size_t>(records));
    LargeTable<float> moisture(static_cast<size_t>(records));
    LargeTable<float> nextRain(static_cast<size_t>(records));
    LargeTable<float> nextMoisture(static_cast<size_t>(records));
    const int parts = sweepPartsFor(records);
    sweepInParallel(records, parts, [&](int, int begin, int end) {
        for (int r = begin; r < end; ++r) {
            rain[static_cast<size_t>(r)] = planet.points[r].rainfall;
            moisture[static_cast<size_t>(r)] = planet.points[r].moisture;
        }
    });
    // The walk a row at a time, as the air pass goes: an inner slot's
    // neighbours lie at fixed distances, a ring slot's come from its links.
    const int n = planet.gridSize;
    const int last = planet.lastIndex;
    const int offsets[6] = {full.innerOffset(0), full.innerOffset(1), full.innerOffset(2), full.innerOffset(3),
        full.innerOffset(4), full.innerOffset(5)};
    const auto smoothRow = [&](int diamond, int y, int xFirst, int xLast) {
        const int rowRecord = diamond * n * n + y * n;
        const bool innerRow = y >= 2 && y <= last - 2;
        for (int x = xFirst; x <= xLast; ++x) {
            const int record = rowRecord + x;
            int around[6];
            int count = 6;
            if (innerRow && x >= 2 && x <= last - 2) {
                for (int k = 0; k < 6; ++k)
                    around[k] = record + offsets[k];
            } else {
                const GridTables::RingLinks& links = full.ringLinks[full.ringIndex(diamond, x, y)];
                for (int k = 0; k < 6; ++k)
                    around[k] = links.neighbour[k];
                count = links.count();
            }
            float rainSum = rain[static_cast<size_t>(record)];
            float moistureSum = moisture[static_cast<size_t>(record)];
            for (int k = 0; k < count; ++k) {
                rainSum += rain[static_cast<size_t>(around[k])];
                moistureSum += moisture[static_cast<size_t>(around[k])];
            }
            const float share = 1.0f / static_cast<float>(count + 1);
            nextRain[static_cast<size_t>(record)] = rain[static_cast<size_t>(record)] > 0.0f ? rainSum * share : 0.0f;
            nextMoisture[static_cast<size_t>(record)] = moistureSum * share;
        }
    };
    // The rows of the walk, shared out between the cores.
    std::vector<std::array<int, 4>> rows;
    forEachWalkRun(last, [&](int diamond, int y, int xFirst, int xLast) {
        rows.push_back({diamond, y, xFirst, xLast});
    });
    const int rowCount = static_cast<int>(rows.size());
    for (int pass = 0; pass < passes; ++pass) {
        sweepInParallel(rowCount, sweepPartsFor(rowCount * n), [&](int, int begin, int end) {
            for (int i = begin; i < end; ++i)
                smoothRow(rows[static_cast<size_t>(i)][0], rows[static_cast<size_t>(i)][1],
                    rows[static_cast<size_t>(i)][2], rows[static_cast<size_t>(i)][3]);
        });
        rain.swap(nextRain);
        moisture.swap(nextMoisture);
    }
    const int count = static_cast<int>(full.walk.size());
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int ref = full.walk[static_cast<size_t>(i)];
            const size_t owner = static_cast<size_t>(full.recordOf(ref));
            full.forEachCopy(ref, [&](int record) {
                planet.points[record].rainfall = rain[owner];
                planet.points[record].moisture = moisture[owner];
            });
        }
    });
}

} // namespace

void runWorldWeather(Planet& planet, const GridTables& full, const PlanetParams& params, LargeTable<float>& meanRain,
    void (*turnDone)(int turn, int turns, void* context), void* context)
{
    Planet weather;
    // 768 pixels at zoom 1 is the smallest map on a grid of 257.
    if (weather.configure(768, 1.0f) != ConfigureResult::Ok || weather.gridSize != WeatherGridSize)
        throw std::bad_alloc();
    PlanetParams air;
    air.baseElevation = params.baseElevation;
    air.ratio = params.ratio;
    air.interiorSpread = params.interiorSpread;
    air.shareCap = params.shareCap;
    air.seed = params.seed;
    air.turns = params.turns;
    air.moistureDraw = params.moistureDraw;
    air.seaFraction = params.seaFraction;
    air.variant = EngineVariant::Console;
    for (int field = 0; field < 3; ++field)
        buildWorldField(weather, static_cast<FractalField>(field), air);
    air.seaLevel = params.seaLevel;
    air.elevationLow = params.elevationLow;
    air.elevationHigh = params.elevationHigh;
    for (int r = 0; r < weather.recordCount(); ++r) {
        SurfacePoint& p = weather.points[r];
        const float depth = air.seaLevel - p.elevation;
        p.waterDepth = depth > 0.0f ? depth : 0.0f;
    }

    GridTables tables;
    prestoreNeighbours(weather, tables);
    balanceMoveFractions(tables);
    computeTemperatures(weather, tables, air);
    const float erosionScale = setUpIterations(weather, tables, air);
    LargeTable<float> rainSum(static_cast<size_t>(weather.recordCount()), 0.0f);
    const int turns = air.turns;
    const int firstCounted = turns / 2;
    for (int turn = 0; turn < turns; ++turn) {
        runClimateTurnInTables(weather, tables, air, turn, erosionScale);
        if (turn >= firstCounted)
            for (size_t i = 0; i < tables.walk.size(); ++i) {
                const int record = tables.recordOf(tables.walk[i]);
                rainSum[static_cast<size_t>(record)] += tables.climate[static_cast<size_t>(record)].rainfall;
            }
        if (turnDone)
            turnDone(turn, turns, context);
    }
    if (turns > 0)
        writeClimateBack(weather, tables);
    const float countedTurns = static_cast<float>(turns - firstCounted > 0 ? turns - firstCounted : 1);
    // The mean goes into every copy, where the interpolation may read it;
    // the soil field of the weather grid, which nothing else reads, holds it.
    for (size_t i = 0; i < tables.walk.size(); ++i) {
        const int ref = tables.walk[i];
        const float mean = rainSum[static_cast<size_t>(tables.recordOf(ref))] / countedTurns;
        tables.forEachCopy(ref, [&](int record) { weather.points[record].soil = mean; });
    }
    tables = GridTables();

    const WeatherSampler sample{weather, planet.lastIndex, weather.lastIndex};
    meanRain.assign(static_cast<size_t>(planet.recordCount()), 0.0f);
    const int count = static_cast<int>(full.walk.size());
    // Each point is worked out at its owning slot and written to every
    // copy, so the copies hold the same bytes.
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int ref = full.walk[static_cast<size_t>(i)];
            const GridCoord slot = planet.coordOf(full.recordOf(ref));
            const float rain = sample.at(slot, [](const SurfacePoint& w) { return w.rainfall; });
            const float moisture = sample.at(slot, [](const SurfacePoint& w) { return w.moisture; });
            const float mean = sample.at(slot, [](const SurfacePoint& w) { return w.soil; });
            full.forEachCopy(ref, [&](int record) {
                planet.points[record].rainfall = rain;
                planet.points[record].moisture = moisture;
                meanRain[static_cast<size_t>(record)] = mean;
            });
        }
    });
    // Only an interpolated grid has kinks: a grid no finer than the weather
    // grid holds its values as they are.
    const int stride = planet.lastIndex / weather.lastIndex;
    if (stride >= 2)
        smoothWeather(planet, full, std::min(stride, MostSmoothingPasses));
}
