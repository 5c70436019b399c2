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
// Speed: the sweeps work on a packed copy of the fields they use, one 32-byte
// entry per record (GridTables.h), in which an inner point's neighbours lie at
// fixed distances; the air pass runs through it in order, a row at a time.
// The water pass, which jumps across the planet, reads one stream of ints in
// elevation order, each an inner point's record (or a ring point's entry with
// its neighbours' records), and asks for the points of the entries a few
// ahead. The set-up gathers the copy from the
// records once. runClimateTurn ends by writing the fields it changed back to
// every copy of every point, so the records show the state after the turn;
// the driver's turns leave that to the moments the records are read (a frame,
// the rivers), because the write-back is a whole pass over the records, as
// long as a turn. Records changed by other means between a set-up and a turn
// are not seen by that turn. The order of every read and write is that of a
// plain record-by-record turn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "GridTables.h"
#include "HeightRules.h"
#include "ParallelSweep.h"
#include "SortKey.h"
#include "Stages.h"

namespace {

// A hint that the memory at address will be read soon; no effect on results.
// A read hint even for entries about to be written: the baseline x86-64
// target has no write hint. On x86-64 the instruction is written out, since
// GCC's dead-code pass drops a __builtin_prefetch whose address it can see
// no use of nearby, which is exactly the case of a hint many points ahead.
inline void prefetch(const void* address)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __asm__ volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#elif defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

} // namespace

// Walk positions sorted by elevation, highest first, equal elevations in walk
// order: a stable radix sort of (key, position) pairs, 11 key bits a pass,
// which moves the pairs in long runs instead of looking keys up at random.
//
// The cores share every pass without changing its result: each part takes
// one stretch of the pairs, and its pairs of a bucket go right after those
// of the parts before it, which is where one core alone would put them.
FilledLargeTable<int> elevationOrder(const Planet& planet, const GridTables& tables)
{
    struct Item {
        std::uint32_t key; // descending elevation
        int position;      // in the walk
    };
    const int count = static_cast<int>(tables.walk.size());
    // Every pass writes every entry: the sort's tables start as any bytes.
    const FilledLargeTable<Item>::allocator_type blocks(tables.blocks());
    FilledLargeTable<Item> items(static_cast<size_t>(count), blocks);
    FilledLargeTable<Item> scratch(static_cast<size_t>(count), blocks);
    constexpr int Bits = 11;
    constexpr int Passes = 3; // 33 bits cover the key
    constexpr std::uint32_t Mask = (1u << Bits) - 1;
    constexpr size_t Buckets = Mask + 1;
    const int parts = sweepPartsFor(count);
    const auto partStart
        = [count, parts](int part) { return static_cast<size_t>(static_cast<long long>(count) * part / parts); };
    // starts[(pass * parts + part) * Buckets + bucket]: where the part's
    // first pair of that bucket goes in that pass.
    std::vector<size_t> starts(static_cast<size_t>(Passes) * static_cast<size_t>(parts) * Buckets, 0);
    const auto partCounts
        = [&](int pass, int part) { return &starts[(static_cast<size_t>(pass) * parts + part) * Buckets]; };

    // The keys, and the bucket sizes of the first pass.
    runOnThreads(parts, [&](int part) {
        size_t* counted = partCounts(0, part);
        for (size_t i = partStart(part); i < partStart(part + 1); ++i) {
            const std::uint32_t key = ~ascendingKey(planet.points[tables.recordOf(tables.walk[i])].elevation);
            items[i] = {key, static_cast<int>(i)};
            ++counted[key & Mask];
        }
    });
    for (int pass = 0; pass < Passes; ++pass) {
        const int shift = pass * Bits;
        if (pass > 0)
            runOnThreads(parts, [&](int part) {
                size_t* counted = partCounts(pass, part);
                for (size_t i = partStart(part); i < partStart(part + 1); ++i)
                    ++counted[(items[i].key >> shift) & Mask];
            });
        // Counts to places: bucket by bucket, part by part within a bucket.
        size_t next = 0;
        for (size_t bucket = 0; bucket < Buckets; ++bucket)
            for (int part = 0; part < parts; ++part) {
                size_t& place = partCounts(pass, part)[bucket];
                const size_t bucketCount = place;
                place = next;
                next += bucketCount;
            }
        runOnThreads(parts, [&](int part) {
            size_t* place = partCounts(pass, part);
            for (size_t i = partStart(part); i < partStart(part + 1); ++i)
                scratch[place[(items[i].key >> shift) & Mask]++] = items[i];
        });
        items.swap(scratch);
    }
    FilledLargeTable<int> order(static_cast<size_t>(count), FilledLargeTable<int>::allocator_type(tables.blocks()));
    sweepInParallel(count, parts, [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i)
            order[static_cast<size_t>(i)] = items[static_cast<size_t>(i)].position;
    });
    return order;
}

namespace {

using ClimatePoint = GridTables::ClimatePoint;

// Diamond, column and row of a record number without dividing: the set-up
// needs them for every entry of the iteration list, ten million of them at
// N = 1025. q = v / N is the high half of v * ceil(2^64 / N), exact for
// every v * N below 2^64 (record numbers stay below 2^31).
class RecordSlots {
public:
    explicit RecordSlots(int gridSize)
        : n(gridSize)
        , magic(~std::uint64_t{0} / static_cast<std::uint64_t>(gridSize) + 1)
    {
    }
    GridCoord slotOf(int record) const
    {
        const int rows = quotient(record); // diamond * N + y
        const int diamond = quotient(rows);
        return {diamond, record - rows * n, rows - diamond * n};
    }

private:
    int quotient(int value) const
    {
        __extension__ using Wide = unsigned __int128;
        return static_cast<int>((static_cast<Wide>(static_cast<std::uint64_t>(value)) * magic) >> 64);
    }
    int n;
    std::uint64_t magic;
};

// The owning records of a point's stored neighbours (see GridTables.h):
// inner slots at their fixed distances, ring slots from their table.
[[gnu::always_inline]] inline int neighbourRecords(
    const GridTables& tables, int record, const GridCoord& slot, int out[6])
{
    if (tables.isInner(slot.x, slot.y)) {
        for (int k = 0; k < 6; ++k)
            out[k] = record + tables.innerOffset(k);
        return 6;
    }
    const GridTables::RingLinks& links = tables.ringLinks[tables.ringIndex(slot.diamond, slot.x, slot.y)];
    for (int k = 0; k < 6; ++k)
        out[k] = links.neighbour[k];
    return links.count();
}

template <EngineVariant Variant> float heightOf(float elevation, float soil, float waterDepth)
{
    if constexpr (Variant == EngineVariant::Console)
        return elevation + soil + waterDepth;
    else
        return elevation + waterDepth;
}

template <EngineVariant Variant> float heightOf(const ClimatePoint& p)
{
    return heightOf<Variant>(p.elevation, p.soil, p.waterDepth);
}

bool isStandingWater(const ClimatePoint& p)
{
    return p.waterDepth > StandingWaterDepth && p.waterDepth > StandingWaterFlowRatio * p.waterFlow;
}

template <EngineVariant Variant> void airPass(GridTables& tables, PlanetParams& params)
{
    ClimatePoint* points = tables.climate.data();
    float pool = params.moisturePool;
    const float moistureDraw = params.moistureDraw;
    const float elevationHigh = params.elevationHigh;
    const float capacityDivisor = params.seaLevel - elevationHigh;
    const bool noLand = !(elevationHigh - params.seaLevel > 0.0f);
    // The walk a row at a time, so that each point's row and column come free.
    const int rowLength = tables.gridSize;
    const int diamondSize = rowLength * rowLength;
    size_t i = 0;
    // Inner points take the fixed distances and a count of six known to the
    // compiler, so that their loops unroll; ring points read their lists.
    const int innerOffsets[6] = {tables.innerOffset(0), tables.innerOffset(1), tables.innerOffset(2),
        tables.innerOffset(3), tables.innerOffset(4), tables.innerOffset(5)};
    const auto step = [&]<bool Inner>(int record, const GridCoord& slot) {
        ClimatePoint& p = points[record];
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
        int neighbours[6];
        int neighbourCount = 6;
        if constexpr (Inner) {
            for (int n = 0; n < 6; ++n)
                neighbours[n] = record + innerOffsets[n];
        } else {
            neighbourCount = neighbourRecords(tables, record, slot, neighbours);
        }
        const float* fraction = tables.fractions[i].of;
        float ahead = 0.0f;
        for (int n = 0; n < neighbourCount; ++n)
            ahead += heightOf<Variant>(points[neighbours[n]]) * fraction[n];
        // No land above the sea: all air passes over sea-level ground.
        const float capacity = noLand ? 1.0f : clampToUnit((ahead - elevationHigh) / capacityDivisor);

        float rainfall = moisture - capacity;
        if (rainfall < 0.0f)
            rainfall = 0.0f;
        moisture -= rainfall;

        for (int n = 0; n < neighbourCount; ++n) {
            ClimatePoint& neighbour = points[neighbours[n]];
            float incoming = neighbour.incomingMoisture + moisture * fraction[n];
            if (incoming > 1.0f) {
                pool += 1.0f - incoming;
                incoming = 1.0f;
            }
            neighbour.incomingMoisture = incoming;
        }

        p.moisture = 0.0f;
        p.waterDepth = waterDepth;
        p.rainfall = rainfall;
        p.waterFlow = 0.0f;
        ++i;
    };
    const int last = tables.gridSize - 1;
    forEachWalkRun(last, [&](int diamond, int y, int xFirst, int xLast) {
        const int rowRecord = diamond * diamondSize + y * rowLength;
        const bool innerRow = y >= 2 && y <= last - 2;
        for (int x = xFirst; x <= xLast; ++x) {
            const GridCoord slot{diamond, x, y};
            if (innerRow && x >= 2 && x <= last - 2)
                step.template operator()<true>(rowRecord + x, slot);
            else
                step.template operator()<false>(rowRecord + x, slot);
        }
    });
    params.moisturePool = pool;
}

template <EngineVariant Variant> void waterPass(GridTables& tables, float erosionScale)
{
    ClimatePoint* points = tables.climate.data();
    const int* codes = tables.iteration.data();
    const GridTables::IterationEntry* ring = tables.ringEntries.data();
    const int count = static_cast<int>(tables.iteration.size());
    const int offsets[6] = {tables.innerOffset(0), tables.innerOffset(1), tables.innerOffset(2), tables.innerOffset(3),
        tables.innerOffset(4), tables.innerOffset(5)};
    // The elevation order jumps across the planet: the entries a few points
    // ahead are asked for now, so the memory works while this point is done.
    constexpr int Ahead = 8; // entries
    for (int k = 0; k < count; ++k) {
        if (k + Ahead < count) {
            const int code = codes[k + Ahead];
            if (code >= 0) {
                prefetch(&points[code]);
                for (int n = 0; n < 6; ++n)
                    prefetch(&points[code + offsets[n]]);
            } else {
                const GridTables::IterationEntry& ahead = ring[-1 - code];
                prefetch(&points[ahead.self]);
                for (int n = 0; n < 6 && ahead.neighbour[n] >= 0; ++n)
                    prefetch(&points[ahead.neighbour[n]]);
            }
        }
        const int code = codes[k];
        int self;
        int neighbours[6];
        int neighbourCount = 6;
        if (code >= 0) {
            self = code;
            for (int n = 0; n < 6; ++n)
                neighbours[n] = code + offsets[n];
        } else {
            const GridTables::IterationEntry& entry = ring[-1 - code];
            self = entry.self;
            neighbourCount = 0;
            for (int n = 0; n < 6; ++n) {
                neighbours[n] = entry.neighbour[n];
                if (neighbours[n] >= 0)
                    neighbourCount = n + 1;
            }
        }
        ClimatePoint& p = points[self];
        const float moisture = p.incomingMoisture;
        float waterDepth = p.waterDepth;
        if (p.rainfall != 0.0f)
            waterDepth += p.rainfall * WaterUnit;
        float waterFlow = p.waterFlow;
        float soil = p.soil;

        if (waterDepth != 0.0f && p.temperature > -15.0f && neighbourCount > 0) {
            ClimatePoint* l = &points[neighbours[0]];
            float lowestHeight = heightOf<Variant>(*l);
            for (int n = 1; n < neighbourCount; ++n) {
                ClimatePoint* candidate = &points[neighbours[n]];
                const float height = heightOf<Variant>(*candidate);
                if (height < lowestHeight) {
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

            l->waterDepth = lDepth;
            l->waterFlow = lFlow;
            l->soil = lSoil;
        }

        p.moisture = moisture;
        p.incomingMoisture = 0.0f;
        p.waterDepth = waterDepth;
        p.waterFlow = waterFlow;
        p.soil = soil;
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
    tables.iteration.resize(static_cast<size_t>(list.count));
    tables.ringEntries.clear();
    const RecordSlots slots(tables.gridSize);
    const int lastIndex = tables.gridSize - 1;
    // Each part keeps its own ring entries and where they sit in the list;
    // joined in part order they are the entries one core would make.
    struct RingPart {
        std::vector<GridTables::IterationEntry> entries;
        std::vector<int> listIndex;
        std::exception_ptr failure; // passed on by the calling thread
    };
    const int parts = sweepPartsFor(list.count);
    std::vector<RingPart> rings(static_cast<size_t>(parts));
    // Room for the ring points a part meets when the list holds every point
    // once, so that the parts do not grow their lists as they go.
    const int size = tables.gridSize;
    const long long innerPoints = size >= 5 ? 10LL * (size - 4) * (size - 4) : 0;
    const long long ringPoints = std::max(0LL, static_cast<long long>(list.count) - innerPoints);
    for (int part = 0; part < parts; ++part) {
        const long long partSize = static_cast<long long>(list.count) * (part + 1) / parts
            - static_cast<long long>(list.count) * part / parts;
        const size_t room = static_cast<size_t>(std::min(partSize, ringPoints));
        rings[static_cast<size_t>(part)].entries.reserve(room);
        rings[static_cast<size_t>(part)].listIndex.reserve(room);
    }
    sweepInParallel(list.count, parts, [&](int part, int begin, int end) {
        RingPart& ring = rings[static_cast<size_t>(part)];
        try {
            for (int k = begin; k < end; ++k) {
                int self = list[k];
                const GridCoord slot = slots.slotOf(self);
                if (tables.isInner(slot.x, slot.y)) {
                    tables.iteration[static_cast<size_t>(k)] = self;
                    continue;
                }
                // The list names owning slots; another copy of an edge point
                // would still mean the same point.
                if (slot.x == 0 || slot.y == 0 || slot.x == lastIndex || slot.y == lastIndex)
                    self = tables.recordOf(tables.referenceOf(self));
                GridTables::IterationEntry entry;
                entry.self = self;
                const int found = neighbourRecords(tables, self, slot, entry.neighbour);
                for (int n = found; n < 6; ++n)
                    entry.neighbour[n] = -1;
                ring.entries.push_back(entry);
                ring.listIndex.push_back(k);
            }
        } catch (...) {
            ring.failure = std::current_exception();
        }
    });
    for (const RingPart& ring : rings)
        if (ring.failure)
            std::rethrow_exception(ring.failure);
    size_t ringCount = 0;
    for (const RingPart& ring : rings)
        ringCount += ring.entries.size();
    tables.ringEntries.reserve(ringCount);
    for (const RingPart& ring : rings)
        for (size_t i = 0; i < ring.entries.size(); ++i) {
            tables.iteration[static_cast<size_t>(ring.listIndex[i])] = -1 - static_cast<int>(tables.ringEntries.size());
            tables.ringEntries.push_back(ring.entries[i]);
        }
    tables.iterationSource = list.items;
    tables.iterationCount = list.count;
}

// Stage 0's neighbours, stored now if the tables do not hold them yet: they
// depend on the grid alone.
void storeNeighboursIfMissing(const Planet& planet, GridTables& tables)
{
    if (!tables.isBuiltFor(planet) || !tables.neighboursStored)
        prestoreNeighbours(planet, tables);
}

} // namespace

float setUpIterations(Planet& planet, GridTables& tables, PlanetParams& params)
{
    if (!planet.points)
        return 0.0f;
    storeNeighboursIfMissing(planet, tables);
    LargeTable<LatLon>(tables.latLonOfRecord.get_allocator())
        .swap(tables.latLonOfRecord); // stage 0 and the temperatures are done with them
    GrowList<int>& list = params.iterationList;
    list.count = 0; // a list from an earlier set-up would name stale elevations
    if (!list.reserve(planet.recordCount()))
        throw std::bad_alloc();
    {
        // The sort's arrays are given back before the climate table is
        // made, so the set-up never holds both.
        const FilledLargeTable<int> order = elevationOrder(planet, tables);
        const int count = static_cast<int>(order.size());
        // Each entry is its own: the parts fill disjoint stretches of the
        // room reserved above.
        sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
            for (int k = begin; k < end; ++k)
                list[k] = tables.recordOf(tables.walk[static_cast<size_t>(order[static_cast<size_t>(k)])]);
        });
        list.count = count;
    }
    tables.gatherClimate(planet);     // the fields as the stages before left them
    tables.iterationSource = nullptr; // a list at the same place may hold other points now
    matchIterationList(tables, params);
    return erosionScaleFor(params);
}

void runClimateTurn(Planet& planet, GridTables& tables, PlanetParams& params, int turn, float erosionScale)
{
    if (!planet.points)
        return;
    runClimateTurnInTables(planet, tables, params, turn, erosionScale);
    writeClimateBack(planet, tables);
}

void runClimateTurnInTables(Planet& planet, GridTables& tables, PlanetParams& params, int, float erosionScale)
{
    if (!planet.points)
        return;
    // A turn without a set-up before it (on this grid) gathers its tables itself.
    storeNeighboursIfMissing(planet, tables);
    if (tables.climate.size() != static_cast<size_t>(planet.recordCount()))
        tables.gatherClimate(planet);
    matchIterationList(tables, params);
    if (params.variant == EngineVariant::Console) {
        airPass<EngineVariant::Console>(tables, params);
        waterPass<EngineVariant::Console>(tables, erosionScale);
    } else {
        airPass<EngineVariant::Desktop>(tables, params);
        waterPass<EngineVariant::Desktop>(tables, erosionScale);
    }
}

void writeClimateBack(Planet& planet, const GridTables& tables)
{
    if (planet.points && tables.isBuiltFor(planet)
        && tables.climate.size() == static_cast<size_t>(planet.recordCount()))
        tables.scatterClimate(planet);
}
