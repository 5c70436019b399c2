#pragma once
// Small helpers shared by the engine stage tests.
#include <cstring>
#include <vector>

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
