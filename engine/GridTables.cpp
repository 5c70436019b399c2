// Building the lookup tables of the point sweeps, and what they hold.
//
// One walk over the distinct points gives each its reference: interior points
// are their own record number, edge points get the next entry of edgeCopies
// with the record numbers of all their copies. Every record then learns the
// walk position of the point it holds.
#include "GridTables.h"

#include <algorithm>

#include "ParallelSweep.h"

GridTables::GridTables(LargeBlockStore* blocks)
    : walk(LargePageTable<int>::allocator_type(blocks))
    , edgeCopies(LargeTable<EdgeCopies>::allocator_type(blocks))
    , walkIndexOfRecord(LargePageTable<int>::allocator_type(blocks))
    , ringLinks(LargeTable<RingLinks>::allocator_type(blocks))
    , ringRowStart(LargeTable<int>::allocator_type(blocks))
    , fractions(LargePageTable<Fractions>::allocator_type(blocks))
    , latLonOfRecord(LargeTable<LatLon>::allocator_type(blocks))
    , climate(FilledLargePageTable<ClimatePoint>::allocator_type(blocks))
    , iteration(LargePageTable<int>::allocator_type(blocks))
    , ringEntries(LargeTable<IterationEntry>::allocator_type(blocks))
{
}

void GridTables::build(const Planet& planet)
{
    *this = GridTables(planet.blocks); // the old tables go before the new ones are made
    const int distinct = planet.distinctPointCount();
    const int interior = (planet.gridSize - 2) * (planet.gridSize - 2);
    walk.reserve(static_cast<size_t>(distinct));
    edgeCopies.reserve(static_cast<size_t>(distinct - 10 * interior));
    walkIndexOfRecord.assign(static_cast<size_t>(planet.recordCount()), -1);
    UniquePointIterator points(planet);
    GridCoord slot;
    while (points.next(slot)) {
        const int position = static_cast<int>(walk.size());
        if (!planet.isEdgePoint(slot)) {
            const int record = planet.recordIndex(slot);
            walk.push_back(record);
            walkIndexOfRecord[static_cast<size_t>(record)] = position;
            continue;
        }
        GridCoord copies[5];
        EdgeCopies entry;
        entry.owner = planet.recordIndex(slot);
        entry.count = planet.copiesOf(slot, copies);
        for (int i = 0; i < entry.count; ++i) {
            entry.records[i] = planet.recordIndex(copies[i]);
            walkIndexOfRecord[static_cast<size_t>(entry.records[i])] = position;
        }
        walk.push_back(-1 - static_cast<int>(edgeCopies.size()));
        edgeCopies.push_back(entry);
    }
    gridSize = planet.gridSize;
}

std::int64_t GridTables::ringSlotCount(std::int64_t gridSize)
{
    // Whole rows 0, 1, N-2 and N-1, and the two slots at each end of every
    // other row; for N = 3 every slot.
    std::int64_t perDiamond = 0;
    for (std::int64_t y = 0; y < gridSize; ++y)
        perDiamond += y < 2 || y > gridSize - 3 ? gridSize : 4;
    return 10 * perDiamond;
}

int GridTables::neighbourRecordsOf(int record, int out[6]) const
{
    const int n = gridSize;
    const int diamond = record / (n * n);
    const int x = record % n;
    const int y = (record / n) % n;
    if (isInner(x, y)) {
        for (int k = 0; k < 6; ++k)
            out[k] = record + innerOffset(k);
        return 6;
    }
    const RingLinks& links = ringLinks[ringIndex(diamond, x, y)];
    for (int k = 0; k < 6; ++k)
        out[k] = links.neighbour[k];
    return links.count();
}

void GridTables::gatherClimate(const Planet& planet)
{
    const int count = planet.recordCount();
    climate.resize(static_cast<size_t>(count));
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const SurfacePoint& p = planet.points[r];
            climate[static_cast<size_t>(r)] = {p.elevation, p.temperature, p.moisture, p.incomingMoisture, p.rainfall,
                p.waterDepth, p.waterFlow, p.soil};
        }
    });
}

void GridTables::scatterClimate(Planet& planet) const
{
    const int count = planet.recordCount();
    // Record by record, so each part writes its own stretch of memory.
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const ClimatePoint& c = climate[static_cast<size_t>(ownerOfRecord(r))];
            SurfacePoint& p = planet.points[r];
            p.moisture = c.moisture;
            p.incomingMoisture = c.incomingMoisture;
            p.rainfall = c.rainfall;
            p.waterDepth = c.waterDepth;
            p.waterFlow = c.waterFlow;
            p.soil = c.soil;
        }
    });
}

void GridTables::releaseClimate()
{
    neighboursStored = false;
    // Swapped with empty tables of the same store, which take the blocks
    // back to it as they go.
    decltype(fractions)(fractions.get_allocator()).swap(fractions);
    decltype(ringLinks)(ringLinks.get_allocator()).swap(ringLinks);
    decltype(ringRowStart)(ringRowStart.get_allocator()).swap(ringRowStart);
    decltype(climate)(climate.get_allocator()).swap(climate);
    decltype(iteration)(iteration.get_allocator()).swap(iteration);
    decltype(ringEntries)(ringEntries.get_allocator()).swap(ringEntries);
    iterationSource = nullptr;
    iterationCount = -1;
}

const LargeTable<LatLon>& GridTables::recordLatLons(const Planet& planet)
{
    const int count = planet.recordCount();
    if (latLonOfRecord.size() == static_cast<size_t>(count))
        return latLonOfRecord;
    latLonOfRecord.resize(static_cast<size_t>(count));
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int r = begin; r < end; ++r)
            latLonOfRecord[static_cast<size_t>(r)] = planet.latLonOf(planet.coordOf(r));
    });
    return latLonOfRecord;
}

double generationTableBytes(std::int64_t gridSize, double bytesDuringTurns, double bytesAfterGeneration)
{
    constexpr PageSize Large = PageSize::Large;
    const double n = static_cast<double>(gridSize);
    const double records = 10.0 * n * n;
    const double points = 10.0 * (n - 1.0) * (n - 1.0) + 2.0;
    const double edgePoints = points - 10.0 * (n - 2.0) * (n - 2.0);
    const double innerPoints = gridSize >= 5 ? 10.0 * (n - 4.0) * (n - 4.0) : 0.0;
    const double ring = static_cast<double>(GridTables::ringSlotCount(gridSize));

    // Held from the first stage to the end: the walk, every record's walk
    // position and the copies of the edge points.
    const double walk = largeBlockBytes(points * sizeof(int), Large) + largeBlockBytes(records * sizeof(int), Large)
        + largeBlockBytes(edgePoints * sizeof(EdgeCopies));
    // From stage 0 to the end of the turns: the neighbours.
    const double neighbours = largeBlockBytes(points * sizeof(GridTables::Fractions), Large)
        + largeBlockBytes(ring * sizeof(GridTables::RingLinks)) + largeBlockBytes(10.0 * n * sizeof(int));
    // The iteration list, one int per record, from the set-up on (a list
    // of less than a page comes from the heap).
    const double listBytes = records * sizeof(int);
    const double list = listBytes >= 4096.0 ? largeBlockBytes(listBytes) : 0.0;

    // Stage 0: every record's map coordinates (kept for the temperatures)
    // and longitude scale.
    const double stage0
        = walk + neighbours + largeBlockBytes(records * sizeof(LatLon)) + largeBlockBytes(records * sizeof(float));
    // The set-up's elevation sort: two arrays of pairs and the order.
    const double sort = walk + neighbours + list + 2.0 * largeBlockBytes(points * 2.0 * sizeof(int))
        + largeBlockBytes(points * sizeof(int));
    // The turns: the packed climate table and the water pass's entries.
    const double turns = walk + neighbours + list + largeBlockBytes(records * sizeof(GridTables::ClimatePoint), Large)
        + largeBlockBytes(points * sizeof(int), Large)
        + largeBlockBytes((points - innerPoints) * sizeof(GridTables::IterationEntry)) + bytesDuringTurns;
    // The rivers, after the turns' tables went back; then the driver gives
    // its tables back, and a front end draws beside the list alone.
    const double rivers = walk + list;
    const double after = list + bytesAfterGeneration;
    return std::max({stage0, sort, turns, rivers, after});
}
