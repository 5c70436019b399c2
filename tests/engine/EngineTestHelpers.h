#pragma once
// Small helpers shared by the engine stage tests.
#include <cstring>
#include <vector>

#include "GridTables.h"
#include "Planet.h"

// Every distinct point's owning slot, in walk order.
inline std::vector<GridCoord> walkOf(const Planet& planet)
{
    std::vector<GridCoord> slots;
    UniquePointIterator walk(planet);
    GridCoord slot;
    while (walk.next(slot))
        slots.push_back(slot);
    return slots;
}

// A slot's neighbour k, in the order of Planet::neighboursOf.
inline GridCoord neighbourOf(const Planet& planet, const GridCoord& slot, int k)
{
    GridCoord around[6];
    planet.neighboursOf(slot, around);
    return around[k];
}

// A point's neighbours and move fractions as stage 0 stored them in the
// tables: the neighbours' owning records and the fractions in that order.
struct StoredNeighbours {
    int count = 0;
    int records[6] = {};
    const float* fractions = nullptr;
};
inline StoredNeighbours storedNeighbours(const GridTables& tables, const Planet& planet, const GridCoord& slot)
{
    StoredNeighbours stored;
    const int record = planet.recordIndex(slot);
    stored.count = tables.neighbourRecordsOf(record, stored.records);
    stored.fractions = tables.moveFractionsOf(record);
    return stored;
}

// Changes every point through change(record, slot) and keeps copies equal.
template <typename Change> void changeEveryPoint(Planet& planet, Change change)
{
    for (const GridCoord& slot : walkOf(planet)) {
        SurfacePoint working = planet.pointAt(slot);
        change(working, slot);
        planet.storeEverywhere(working, slot);
    }
}

// Changes one point and all its copies.
template <typename Change> void changePoint(Planet& planet, const GridCoord& slot, Change change)
{
    SurfacePoint working = planet.pointAt(slot);
    change(working);
    planet.storeEverywhere(working, slot);
}

// True when every copy of every point holds the same bytes.
inline bool copiesAgree(const Planet& planet)
{
    for (const GridCoord& slot : walkOf(planet)) {
        GridCoord copies[5];
        const int count = planet.copiesOf(slot, copies);
        for (int i = 0; i < count; ++i)
            if (std::memcmp(&planet.pointAt(copies[i]), &planet.pointAt(slot), sizeof(SurfacePoint)) != 0)
                return false;
    }
    return true;
}
