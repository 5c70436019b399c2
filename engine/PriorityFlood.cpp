// Depression filling of the world variant: priority-flood with an epsilon
// gradient, after Barnes, Lehman and Mulla, "Priority-flood: An optimal
// depression-filling and watershed-labeling algorithm for digital elevation
// models", Computers & Geosciences 62 (2014) 117-127, Algorithms 2 and 3.
//
// Every point below sea level is sea and an outlet. The land points next to
// the sea start in a priority queue, lowest first; the flood takes the lowest
// point c of the queue (or, first, of the pit queue) and visits each
// neighbour n not yet reached. A neighbour higher than c's surface keeps its
// elevation and joins the priority queue; one at or below it lies in a
// depression or on a flat: it is raised to the next float above c's surface
// and joins the plain first-in first-out pit queue, which fills the
// depression outward without the cost of the priority queue. So every land
// point ends strictly above the point it was reached from, and water running
// from any point to its lowest neighbour reaches the sea: no pit is left,
// and the flats drain towards their outlet.
//
// A point raised by more than a trace holds a lake: its waterDepth is the
// raise (the fill above the original rock), its elevation the lake's
// surface, as digital elevation models give lakes. The standing-water test
// of the other variants then tells lakes (deep, little flow) from the water running
// through a filled hollow. Ties in the priority queue go to the lower record
// number, so the fill is the same on every machine and thread count.
// Worked example, one row: sea, 0.60, 0.55, 0.58, 0.70. The flood reaches
// 0.60 from the sea, then 0.55, which is lower: raised to just above 0.60,
// depth 0.05, into the pit queue; from it 0.58, raised likewise; 0.70 stays.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <queue>
#include <vector>

#include "SortKey.h"
#include "WorldStages.h"

void fillDepressions(Planet& planet, const GridTables& tables, const PlanetParams& params)
{
    const float seaLevel = params.seaLevel;
    const size_t records = static_cast<size_t>(planet.recordCount());
    LargeTable<std::uint8_t> reached(records, 0);
    // (elevation key << 32) | record: the smallest first.
    std::priority_queue<std::uint64_t, LargeTable<std::uint64_t>, std::greater<>> open;
    LargeTable<int> pit;
    size_t pitFirst = 0;
    const auto push = [&](int record) {
        open.push((static_cast<std::uint64_t>(ascendingKey(planet.points[record].elevation)) << 32)
            | static_cast<std::uint32_t>(record));
    };

    // Seeds: the sea, and the land points next to it.
    int lowestLand = -1;
    for (const int ref : tables.walk) {
        const int record = tables.recordOf(ref);
        const float e = planet.points[record].elevation;
        if (e < seaLevel)
            reached[static_cast<size_t>(record)] = 1;
        else if (lowestLand < 0 || e < planet.points[lowestLand].elevation)
            lowestLand = record;
    }
    for (const int ref : tables.walk) {
        const int record = tables.recordOf(ref);
        if (reached[static_cast<size_t>(record)])
            continue;
        int around[6];
        const int count = tables.neighbourRecordsOf(record, around);
        for (int k = 0; k < count; ++k)
            if (planet.points[around[k]].elevation < seaLevel) {
                reached[static_cast<size_t>(record)] = 1;
                push(record);
                break;
            }
    }
    // A planet of land only drains to its lowest point.
    if (open.empty() && lowestLand >= 0) {
        reached[static_cast<size_t>(lowestLand)] = 1;
        push(lowestLand);
    }

    while (!open.empty() || pitFirst < pit.size()) {
        int c;
        if (pitFirst < pit.size()) {
            c = pit[pitFirst++];
            if (pitFirst == pit.size()) {
                pit.clear();
                pitFirst = 0;
            }
        } else {
            c = static_cast<int>(open.top() & 0xFFFFFFFFu);
            open.pop();
        }
        const float surface = planet.points[c].elevation;
        int around[6];
        const int count = tables.neighbourRecordsOf(c, around);
        for (int k = 0; k < count; ++k) {
            const int n = around[k];
            if (reached[static_cast<size_t>(n)])
                continue;
            reached[static_cast<size_t>(n)] = 1;
            SurfacePoint& p = planet.points[n];
            if (p.elevation <= surface) {
                const float raised = std::nextafter(surface, INFINITY);
                p.waterDepth += raised - p.elevation;
                p.elevation = raised;
                pit.push_back(n);
            } else {
                push(n);
            }
        }
    }
    // The owning slots hold the fill; every copy takes it.
    for (const int ref : tables.walk)
        if (ref < 0) {
            const int owner = tables.recordOf(ref);
            tables.forEachCopy(ref, [&](int record) { planet.points[record] = planet.points[owner]; });
        }
}
