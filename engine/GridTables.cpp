// Building the lookup tables of the point sweeps.
//
// One walk over the distinct points gives each its reference: interior points
// are their own record number, edge points get the next entry of edgeCopies
// with the record numbers of all their copies. Every record then learns the
// walk position of the point it holds. The neighbour links translate each
// point's stored neighbour slots into references the same way.
#include "GridTables.h"

#include <algorithm>

#include "ParallelSweep.h"

void GridTables::loadNeighbourLinks(const Planet& planet)
{
    linksLoaded = false; // until every list is in
    const int n = gridSize;
    // The ring: whole rows 0, 1, N-2 and N-1, the two slots at each end of
    // every other row.
    ringRowStart.assign(static_cast<size_t>(10 * n), 0);
    int ringSlots = 0;
    for (int row = 0; row < 10 * n; ++row) {
        ringRowStart[static_cast<size_t>(row)] = ringSlots;
        const int y = row % n;
        ringSlots += y < 2 || y > n - 3 ? n : 4;
    }
    ringLinks.assign(static_cast<size_t>(ringSlots), RingLinks{});
    const auto ownerOf = [this](const GridCoord& slot, const Planet& grid) {
        return recordOf(walk[static_cast<size_t>(walkIndexOfRecord[static_cast<size_t>(grid.recordIndex(slot))])]);
    };
    for (int d = 0; d < 10; ++d)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                if (isInner(x, y))
                    continue;
                const SurfacePoint& p = planet.pointAt(d, x, y);
                RingLinks& links = ringLinks[ringIndex(d, x, y)];
                const int stored = p.neighbourCount < 0 ? 0 : (p.neighbourCount > 6 ? 6 : p.neighbourCount);
                for (int k = 0; k < 6; ++k)
                    links.neighbour[k] = k < stored ? ownerOf(p.neighbours[k], planet) : -1;
            }

    fractions.resize(walk.size());
    const int count = static_cast<int>(walk.size());
    // Each point's fractions are its own: the parts fill disjoint entries.
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const SurfacePoint& p = planet.points[recordOf(walk[static_cast<size_t>(i)])];
            const int stored = p.neighbourCount < 0 ? 0 : (p.neighbourCount > 6 ? 6 : p.neighbourCount);
            Fractions& f = fractions[static_cast<size_t>(i)];
            for (int k = 0; k < 6; ++k)
                f.of[k] = k < stored ? p.moveFractions[k] : 0.0f;
        }
    });
    linksLoaded = true;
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
            const int walkIndex = walkIndexOfRecord[static_cast<size_t>(r)];
            const int ref = walk[static_cast<size_t>(walkIndex)];
            const ClimatePoint& c = climate[static_cast<size_t>(recordOf(ref))];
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
    linksLoaded = false;
    decltype(fractions)().swap(fractions);
    decltype(climate)().swap(climate);
    std::vector<RingLinks>().swap(ringLinks);
    decltype(iteration)().swap(iteration);
    std::vector<IterationEntry>().swap(ringEntries);
    iterationSource = nullptr;
    iterationCount = -1;
    std::vector<int>().swap(ringRowStart);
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

GridTables& gridTablesFor(Planet& planet)
{
    if (planet.gridTables && planet.gridTables->gridSize == planet.gridSize)
        return *planet.gridTables;

    auto tables = std::make_shared<GridTables>();
    tables->gridSize = planet.gridSize;
    tables->walk.reserve(static_cast<size_t>(planet.distinctPointCount()));
    const int interior = (planet.gridSize - 2) * (planet.gridSize - 2);
    tables->edgeCopies.reserve(static_cast<size_t>(planet.distinctPointCount() - 10 * interior));
    tables->walkIndexOfRecord.assign(static_cast<size_t>(planet.recordCount()), -1);
    UniquePointIterator walk(planet);
    GridCoord slot;
    while (walk.next(slot)) {
        const int position = static_cast<int>(tables->walk.size());
        if (!planet.isEdgePoint(slot)) {
            const int record = planet.recordIndex(slot);
            tables->walk.push_back(record);
            tables->walkIndexOfRecord[static_cast<size_t>(record)] = position;
            continue;
        }
        GridCoord copies[5];
        EdgeCopies entry;
        entry.owner = planet.recordIndex(slot);
        entry.count = planet.copiesOf(slot, copies);
        for (int i = 0; i < entry.count; ++i) {
            entry.records[i] = planet.recordIndex(copies[i]);
            tables->walkIndexOfRecord[static_cast<size_t>(entry.records[i])] = position;
        }
        tables->walk.push_back(-1 - static_cast<int>(tables->edgeCopies.size()));
        tables->edgeCopies.push_back(entry);
    }
    planet.gridTables = tables;
    return *tables;
}

namespace {

// The tables every stage shares: the walk, every record's walk position and
// the copies of the edge points; and the iteration list, one int per record.
double sharedTableBytes(double n)
{
    const double records = 10.0 * n * n;
    const double points = 10.0 * (n - 1.0) * (n - 1.0) + 2.0;
    const double edgePoints = points - 10.0 * (n - 2.0) * (n - 2.0);
    return largeBlockBytes(points * sizeof(int)) + largeBlockBytes(records * sizeof(int))
        + edgePoints * sizeof(EdgeCopies);
}

} // namespace

double gridTableBytesAfterTurns(std::int64_t gridSize)
{
    const double n = static_cast<double>(gridSize);
    return sharedTableBytes(n) + largeBlockBytes(10.0 * n * n * sizeof(int));
}

double gridTableBytesAfterGeneration(std::int64_t gridSize)
{
    const double n = static_cast<double>(gridSize);
    return largeBlockBytes(10.0 * n * n * sizeof(int));
}

double gridTableBytesDuringTurns(std::int64_t gridSize)
{
    const double n = static_cast<double>(gridSize);
    const double records = 10.0 * n * n;
    const double points = 10.0 * (n - 1.0) * (n - 1.0) + 2.0;
    const double ring = 10.0 * 8.0 * n; // at least the 8N - 16 ring slots of each diamond
    return gridTableBytesAfterTurns(gridSize) + largeBlockBytes(records * sizeof(GridTables::ClimatePoint))
        + largeBlockBytes(points * sizeof(GridTables::Fractions)) + largeBlockBytes(points * sizeof(int))
        + ring * sizeof(GridTables::IterationEntry) + ring * sizeof(GridTables::RingLinks) + 10.0 * n * sizeof(int);
}

double gridTableBytesAtPeak(std::int64_t gridSize)
{
    const double n = static_cast<double>(gridSize);
    const double records = 10.0 * n * n;
    const double points = 10.0 * (n - 1.0) * (n - 1.0) + 2.0;
    const double shared = sharedTableBytes(n);
    // Stage 0: every record's map coordinates and longitude scale.
    const double neighbours = largeBlockBytes(records * sizeof(LatLon)) + largeBlockBytes(records * sizeof(float));
    // The climate set-up: the iteration list (one int per record) and the
    // climate fields, with first the elevation sort (two arrays of pairs and
    // the order), given back before the neighbour tables are made.
    const double climateTable = largeBlockBytes(records * sizeof(GridTables::ClimatePoint));
    const double sort = 2.0 * largeBlockBytes(points * 2.0 * sizeof(int)) + largeBlockBytes(points * sizeof(int));
    const double turns = gridTableBytesDuringTurns(gridSize) - gridTableBytesAfterTurns(gridSize) - climateTable;
    const double climate = largeBlockBytes(records * sizeof(int)) + climateTable + std::max(sort, turns);
    return shared + std::max(neighbours, climate);
}
