// Climate turns: moisture through the air, water down the slopes.
//
// Set-up sorts the distinct points by elevation, highest first, once; the
// elevations do not change during the turns. A turn then makes two sweeps.
//
// Air pass, in walk order: a point over standing water warmer than 0 degrees
// evaporates 0.0025 units per degree; the air draws from the global moisture
// pool while it has room (and pays surplus evaporation back while the pool is
// in debt); it rains out what it cannot carry over the ground ahead, the
// capacity being 1 where the air passes over sea-level ground and 0 where it
// meets the highest land; the rest is handed to the neighbours by their move
// fractions, each neighbour's received moisture capped at 1.
//
// Water pass, highest point first: the point takes the moisture it received,
// turns its rain into water depth and, unless frozen (-15 degrees or colder),
// exchanges water with its lowest neighbour: all of it when one ground stands
// above the other's whole water surface, else enough to level the two
// surfaces. A point left dry loses soil in proportion to the water moved, half
// of which is deposited on the other point. Because every point hands its
// water to a lower one visited later, water runs down a whole slope in one
// turn. Worked example (console build, E = 4): P at 0.60 with soil 0.05 and
// water 0.01 above L at 0.50 with soil 0.05 and no water: 0.55 + 0.01 < 0.60,
// so all 0.01 runs to L, P is left dry and q = 0.04 of soil leaves P
// (0.05 -> 0.01); L would get 0.02 more but stays at the 0.05 cap.
//
// The desktop build leaves soil out of every height, uses an erosion scale
// 1000 times smaller, and changes soil only at the point being processed.
//
// Speed: the sweeps read and write only the fields that change, through the
// precomputed references of every point, its neighbours and their copies, so
// every write reaches all copies at once just as a whole-record store would.
// The order of every read and write is that of a plain record-by-record turn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "GridTables.h"
#include "HeightRules.h"
#include "Stages.h"

namespace {

// A hint that the memory at address will be read soon; no effect on results.
inline void prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// The same for memory that will be read and then written.
inline void prefetchForWriting(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

// Sort key of a float: unsigned order equals numeric order (both zeros the same).
std::uint32_t ascendingKey(float value)
{
    if (value == 0.0f)
        value = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Walk positions sorted by elevation, highest first, equal elevations in walk
// order: a stable radix sort of (key, position) pairs, 11 key bits a pass,
// which moves the pairs in long runs instead of looking keys up at random.
std::vector<int> elevationOrder(const Planet& planet, const GridTables& tables)
{
    struct Item {
        std::uint32_t key; // descending elevation
        int position;      // in the walk
    };
    const size_t count = tables.walk.size();
    std::vector<Item> items(count);
    std::vector<Item> scratch(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = {~ascendingKey(planet.points[tables.recordOf(tables.walk[i])].elevation), static_cast<int>(i)};
    constexpr int Bits = 11;
    constexpr std::uint32_t Mask = (1u << Bits) - 1;
    for (int shift = 0; shift < 32; shift += Bits) {
        std::vector<size_t> start(Mask + 2, 0);
        for (const Item& item : items)
            ++start[((item.key >> shift) & Mask) + 1];
        for (size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (const Item& item : items)
            scratch[start[(item.key >> shift) & Mask]++] = item;
        items.swap(scratch);
    }
    std::vector<int> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = items[i].position;
    return order;
}

// The water pass's entries for the points at these walk positions, in order.
void fillIteration(GridTables& tables, const std::vector<int>& positions)
{
    constexpr size_t GatherAhead = 16; // entries: the positions jump across the planet
    const size_t count = positions.size();
    tables.iteration.resize(count);
    for (size_t k = 0; k < count; ++k) {
        if (k + GatherAhead < count) {
            const size_t ahead = static_cast<size_t>(positions[k + GatherAhead]);
            prefetch(&tables.links[ahead]);
            prefetch(&tables.walk[ahead]);
        }
        const size_t position = static_cast<size_t>(positions[k]);
        GridTables::IterationEntry& entry = tables.iteration[k];
        entry.self = tables.walk[position];
        entry.count = tables.links[position].count;
        for (int n = 0; n < 6; ++n)
            entry.neighbour[n] = tables.links[position].neighbour[n];
    }
}

// The water pass's entries for the iteration list; made again only when the
// list changed since they were made.
void matchIterationList(GridTables& tables, const PlanetParams& params)
{
    const GrowList<int>& list = params.iterationList;
    if (tables.iterationSource == list.items && tables.iterationCount == list.count
        && tables.iteration.size() == static_cast<size_t>(list.count))
        return;
    std::vector<int> positions(static_cast<size_t>(list.count));
    for (int k = 0; k < list.count; ++k)
        positions[static_cast<size_t>(k)] = tables.walkIndexOfRecord[static_cast<size_t>(list[k])];
    fillIteration(tables, positions);
    tables.iterationSource = list.items;
    tables.iterationCount = list.count;
}

// Asks for the records the water pass will need a few points ahead: the
// elevation order jumps across the planet, and waiting for each record in
// turn would leave the memory idle.
void prefetchRecords(const SurfacePoint* points, const GridTables::IterationEntry& entry)
{
    if (entry.self >= 0)
        prefetchForWriting(&points[entry.self]);
    for (int n = 0; n < entry.count; ++n)
        if (entry.neighbour[n] >= 0)
            prefetchForWriting(&points[entry.neighbour[n]]);
}

template <EngineVariant Variant> float heightOf(float elevation, float soil, float waterDepth)
{
    if constexpr (Variant == EngineVariant::Console)
        return elevation + soil + waterDepth;
    else
        return elevation + waterDepth;
}

template <EngineVariant Variant> float heightOf(const SurfacePoint& p)
{
    return heightOf<Variant>(p.elevation, p.soil, p.waterDepth);
}

template <EngineVariant Variant> void airPass(Planet& planet, const GridTables& tables, PlanetParams& params)
{
    SurfacePoint* points = planet.points;
    float pool = params.moisturePool;
    const float moistureDraw = params.moistureDraw;
    const float elevationHigh = params.elevationHigh;
    const float capacityDivisor = params.seaLevel - elevationHigh;
    const bool noLand = !(elevationHigh - params.seaLevel > 0.0f);
    const size_t count = tables.walk.size();

    for (size_t i = 0; i < count; ++i) {
        const int ref = tables.walk[i];
        const SurfacePoint& p = points[tables.recordOf(ref)];
        float moisture = p.moisture;
        float waterDepth = p.waterDepth;

        float e = 0.0f;
        if (isStandingWater(p) && p.temperature > 0.0f) {
            e = 0.0025f * p.temperature;
            if (e > waterDepth * 10000.0f)
                e = waterDepth * 10000.0f;
        }
        if (e + moisture <= 1.0f) {
            const float room = 1.0f - moisture - e;
            float draw = room < moistureDraw ? room : moistureDraw;
            if (draw < 0.0f)
                draw = 0.0f;
            moisture += draw;
            pool -= draw;
        } else if (pool >= 0.0f) {
            e = 1.0f - moisture;
        } else {
            const float surplus = e + moisture - 1.0f;
            const float payback = surplus < -pool ? surplus : -pool;
            pool += payback;
            e -= payback;
            waterDepth -= payback * WaterUnit;
            if (waterDepth < 0.0f)
                waterDepth = 0.0f;
        }
        if (moisture + e > 1.0f)
            e = 1.0f - moisture;
        moisture += e;
        waterDepth -= e * WaterUnit;
        if (waterDepth < 0.0f)
            waterDepth = 0.0f;

        // The air ahead: neighbours' heights weighted by where the air goes,
        // read as they stand now (earlier points of this pass already changed).
        const GridTables::Links& links = tables.links[i];
        float ahead = 0.0f;
        for (int n = 0; n < links.count; ++n)
            ahead += heightOf<Variant>(points[tables.recordOf(links.neighbour[n])]) * p.moveFractions[n];
        // No land above the sea: all air passes over sea-level ground.
        const float capacity = noLand ? 1.0f : clampToUnit((ahead - elevationHigh) / capacityDivisor);

        float rainfall = moisture - capacity;
        if (rainfall < 0.0f)
            rainfall = 0.0f;
        moisture -= rainfall;

        for (int n = 0; n < links.count; ++n) {
            const int neighbour = links.neighbour[n];
            float incoming = points[tables.recordOf(neighbour)].incomingMoisture + moisture * p.moveFractions[n];
            if (incoming > 1.0f) {
                pool += 1.0f - incoming;
                incoming = 1.0f;
            }
            tables.forEachCopy(neighbour, [&](int record) { points[record].incomingMoisture = incoming; });
        }

        tables.forEachCopy(ref, [&](int record) {
            SurfacePoint& copy = points[record];
            copy.moisture = 0.0f;
            copy.waterDepth = waterDepth;
            copy.rainfall = rainfall;
            copy.waterFlow = 0.0f;
        });
    }
    params.moisturePool = pool;
}

template <EngineVariant Variant> void waterPass(Planet& planet, const GridTables& tables, float erosionScale)
{
    SurfacePoint* points = planet.points;
    constexpr size_t PrefetchAhead = 8; // entries
    const size_t entries = tables.iteration.size();
    for (size_t k = 0; k < entries; ++k) {
        if (k + PrefetchAhead < entries)
            prefetchRecords(points, tables.iteration[k + PrefetchAhead]);
        const GridTables::IterationEntry& links = tables.iteration[k];
        const int ref = links.self;
        const SurfacePoint& p = points[tables.recordOf(ref)];
        const float moisture = p.incomingMoisture;
        float waterDepth = p.waterDepth;
        if (p.rainfall != 0.0f)
            waterDepth += p.rainfall * WaterUnit;
        float waterFlow = p.waterFlow;
        float soil = p.soil;

        if (waterDepth != 0.0f && p.temperature > -15.0f && links.count > 0) {
            int lowest = links.neighbour[0];
            const SurfacePoint* l = &points[tables.recordOf(lowest)];
            float lowestHeight = heightOf<Variant>(*l);
            for (int n = 1; n < links.count; ++n) {
                const SurfacePoint* candidate = &points[tables.recordOf(links.neighbour[n])];
                const float height = heightOf<Variant>(*candidate);
                if (height < lowestHeight) {
                    lowest = links.neighbour[n];
                    l = candidate;
                    lowestHeight = height;
                }
            }
            float lDepth = l->waterDepth;
            float lFlow = l->waterFlow;
            float lSoil = l->soil;
            const float height = heightOf<Variant>(p.elevation, soil, waterDepth);

            float y;
            if (lowestHeight + waterDepth < p.elevation)
                y = waterDepth;
            else if (height + lDepth < l->elevation)
                y = -lDepth;
            else
                y = (height - lowestHeight) * 0.5f;
            if (y < 0.0f && y < -lDepth)
                y = -lDepth;
            else if (y > 0.0f && y > waterDepth)
                y = waterDepth;

            waterDepth -= y;
            lDepth += y;
            waterFlow += std::fabs(y);
            lFlow += std::fabs(y);

            float q = y * erosionScale;
            if constexpr (Variant == EngineVariant::Console) {
                if (q > 0.0f && waterDepth == 0.0f) {
                    if (q > soil)
                        q = soil;
                    soil -= q;
                    lSoil += 0.5f * q;
                    if (lSoil > MaxSoil)
                        lSoil = MaxSoil;
                }
                if (q <= 0.0f && lDepth == 0.0f) {
                    q = -q;
                    if (q > lSoil)
                        q = lSoil;
                    lSoil -= q;
                    soil += 0.5f * q;
                    if (soil > MaxSoil)
                        soil = MaxSoil;
                }
            } else {
                if (q > 0.0f && waterDepth == 0.0f)
                    soil -= q < soil ? q : soil;
                if (q <= 0.0f && lDepth == 0.0f)
                    soil += -q < lSoil ? -q : lSoil;
            }

            tables.forEachCopy(lowest, [&](int record) {
                SurfacePoint& copy = points[record];
                copy.waterDepth = lDepth;
                copy.waterFlow = lFlow;
                copy.soil = lSoil;
            });
        }

        tables.forEachCopy(ref, [&](int record) {
            SurfacePoint& copy = points[record];
            copy.moisture = moisture;
            copy.incomingMoisture = 0.0f;
            copy.waterDepth = waterDepth;
            copy.waterFlow = waterFlow;
            copy.soil = soil;
        });
    }
}

GridTables& tablesWithLinks(Planet& planet)
{
    GridTables& tables = gridTablesFor(planet);
    if (!tables.linksLoaded)
        tables.loadNeighbourLinks(planet);
    return tables;
}

} // namespace

float setUpIterations(Planet& planet, PlanetParams& params)
{
    if (!planet.points)
        return 0.0f;
    GridTables& tables = gridTablesFor(planet);
    tables.iterationSource = nullptr;                  // whatever happens below, the old entries are stale
    std::vector<LatLon>().swap(tables.latLonOfRecord); // stage 0 and the temperatures are done with them
    tables.loadNeighbourLinks(planet);                 // the lists stage 0 stored
    GrowList<int>& list = params.iterationList;
    list.count = 0; // a list from an earlier set-up would name stale elevations
    if (!list.reserve(planet.recordCount()))
        throw std::bad_alloc();
    std::vector<int> order = elevationOrder(planet, tables);
    for (const int position : order)
        list.append(tables.recordOf(tables.walk[static_cast<size_t>(position)])); // room reserved above
    fillIteration(tables, order);
    tables.iterationSource = list.items;
    tables.iterationCount = list.count;
    return erosionScaleFor(params);
}

void runClimateTurn(Planet& planet, PlanetParams& params, int, float erosionScale)
{
    if (!planet.points)
        return;
    GridTables& tables = tablesWithLinks(planet);
    matchIterationList(tables, params);
    if (params.variant == EngineVariant::Console) {
        airPass<EngineVariant::Console>(planet, tables, params);
        waterPass<EngineVariant::Console>(planet, tables, erosionScale);
    } else {
        airPass<EngineVariant::Desktop>(planet, tables, params);
        waterPass<EngineVariant::Desktop>(planet, tables, erosionScale);
    }
}
