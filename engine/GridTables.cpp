// Building the lookup tables of the point sweeps.
//
// One walk over the distinct points gives each its reference: interior points
// are their own record number, edge points get the next entry of edgeCopies
// with the record numbers of all their copies. Every record then learns the
// walk position of the point it holds. The neighbour links translate each
// point's stored neighbour slots into references the same way.
#include "GridTables.h"

#include "ParallelSweep.h"

void GridTables::loadNeighbourLinks(const Planet& planet)
{
    linksLoaded = false; // until every list is in
    links.assign(walk.size(), Links{});
    for (size_t i = 0; i < walk.size(); ++i) {
        const SurfacePoint& p = planet.points[recordOf(walk[i])];
        Links& l = links[i];
        l.count = p.neighbourCount < 0 ? 0 : (p.neighbourCount > 6 ? 6 : p.neighbourCount);
        for (int k = 0; k < l.count; ++k) {
            const GridCoord& n = p.neighbours[k];
            // An interior slot is its own reference; only edge slots need the lookup.
            l.neighbour[k] = planet.isEdgePoint(n) ? referenceOf(planet.recordIndex(n)) : planet.recordIndex(n);
        }
    }
    linksLoaded = true;
}

const std::vector<LatLon>& GridTables::recordLatLons(const Planet& planet)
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
