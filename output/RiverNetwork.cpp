// Linking the rivers stage's segments into rivers (RiverNetwork.h).
//
// 1. Naming the ends. The river list holds map coordinates only, and a point
//    on the edge of two diamonds is stored in several slots whose map
//    coordinates may differ in the last bit. So the segments are found again
//    from the finished planet's values, with the stage's own rule
//    (RiverRule.h) on the same floats in the same walk: the k-th river point
//    of the walk and its lowest neighbour are the ends of segment k, which
//    is checked against the list's coordinates. Each end is named by the
//    record of its owning slot, the lowest-numbered of its copies, which is
//    the slot the walk visits; the walk runs through the records in rising
//    order, so the segments come sorted by their start.
// 2. Linking. The segment a segment flows into starts where it ends: a
//    binary search among the starts.
// 3. Ordering. Strahler orders are settled from the sources down, a segment
//    as soon as every branch flowing into it is settled (Kahn's order), and
//    each segment keeps the branch its river goes on up. Flat loops never
//    settle; each is cut before its lowest-numbered segment and the
//    settling goes on.
// 4. Mouths, from the ends up (the settling order backwards), and river ids
//    along each chain from its source.
#include "RiverNetwork.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "RiverRule.h"

namespace {

// The lowest-numbered slot of a sphere point, the one the walk visits.
int owningRecord(const Planet& shape, const GridCoord& slot)
{
    GridCoord copies[5];
    const int count = shape.copiesOf(slot, copies);
    int owner = shape.recordIndex(copies[0]);
    for (int i = 1; i < count; ++i)
        owner = std::min(owner, shape.recordIndex(copies[i]));
    return owner;
}

bool samePlace(const LatLon& at, const RiverVertex& vertex)
{
    return at.lonFraction == vertex.lonFraction && at.latFraction == vertex.latFraction;
}

} // namespace

const char* mouthName(RiverMouth mouth)
{
    switch (mouth) {
    case RiverMouth::Sea:
        return "sea";
    case RiverMouth::Lake:
        return "lake";
    case RiverMouth::Sink:
        break;
    }
    return "sink";
}

bool RiverNetwork::build(const FinishedPlanet& planet, std::string& reason)
{
    LargeTable<Link>().swap(links);
    LargeTable<int>().swap(settled);
    leftOut = 0;
    rivers = 0;
    const GrowList<RiverVertex>& list = planet.params().riverList;
    const int segments = list.count / 2;
    if (segments == 0)
        return true;
    try {
        links.resize(static_cast<std::size_t>(segments));
        settled.reserve(static_cast<std::size_t>(segments));
    } catch (const std::bad_alloc&) {
        LargeTable<Link>().swap(links);
        reason = std::strerror(ENOMEM);
        return false;
    }
    if (!nameEnds(planet, reason)) {
        LargeTable<Link>().swap(links);
        LargeTable<int>().swap(settled);
        return false;
    }
    linkDownstream();
    orderBranches(list);
    findMouths();
    LargeTable<int>().swap(settled);
    nameRivers();
    return true;
}

bool RiverNetwork::nameEnds(const FinishedPlanet& planet, std::string& reason)
{
    const Planet& shape = planet.shape();
    const SampleGrid& values = planet.values();
    const PlanetParams& params = planet.params();
    const GrowList<RiverVertex>& list = params.riverList;
    const int segments = segmentCount();
    const auto elevationOf = [&](const GridCoord& c) { return values.valuesAt(shape.recordIndex(c)).elevation; };
    bool same = values.slotCount() == shape.recordCount();
    int k = 0;
    if (same)
        forEachWalkRun(shape.lastIndex, [&](int diamond, int y, int xFirst, int xLast) {
            for (int x = xFirst; x <= xLast && same; ++x) {
                const int record = shape.recordIndex(diamond, x, y);
                const SurfacePoint p = values.valuesAt(record);
                if (!isRiverPoint(p, params.riverFlowLow))
                    continue;
                const GridCoord slot{diamond, x, y};
                GridCoord around[6];
                const int lowest = lowestNeighbour(around, shape.neighboursOf(slot, around), elevationOf);
                const float endElevation = elevationOf(around[lowest]);
                if (endElevation > p.elevation)
                    continue; // a pit
                if (k == segments || !samePlace(shape.latLonOf(slot), list[2 * k])
                    || !samePlace(shape.latLonOf(around[lowest]), list[2 * k + 1])) {
                    same = false;
                    break;
                }
                const SurfacePoint end = values.valuesAt(shape.recordIndex(around[lowest]));
                Link& entry = links[static_cast<std::size_t>(k++)];
                entry.start = record;
                entry.end = owningRecord(shape, around[lowest]);
                entry.down = -1;
                entry.upstream = -1;
                const bool startBelowSea = p.elevation < params.seaLevel;
                const bool endBelowSea = end.elevation < params.seaLevel;
                entry.flags = static_cast<std::uint8_t>((startBelowSea && endBelowSea ? LeftOut : 0)
                    | (endBelowSea ? EndBelowSea : 0) | (isStandingWater(end) ? EndStandingWater : 0));
                leftOut += startBelowSea && endBelowSea;
            }
        });
    if (same && k == segments)
        return true;
    reason = "the river list is not the planet's";
    return false;
}

void RiverNetwork::linkDownstream()
{
    for (Link& entry : links) {
        if (entry.flags & LeftOut)
            continue;
        const auto next = std::lower_bound(
            links.begin(), links.end(), entry.end, [](const Link& l, int record) { return l.start < record; });
        if (next != links.end() && next->start == entry.end && !(next->flags & LeftOut))
            entry.down = static_cast<int>(next - links.begin());
    }
}

void RiverNetwork::orderBranches(const GrowList<RiverVertex>& list)
{
    // While ordering, river counts the branches of a segment not yet settled.
    for (const Link& entry : links)
        if (entry.down >= 0)
            ++links[static_cast<std::size_t>(entry.down)].river;
    const int segments = segmentCount();
    for (int k = 0; k < segments; ++k)
        if (!isLeftOut(k) && link(k).river == 0)
            settled.push_back(k);
    std::size_t next = 0;
    int firstUnsettled = 0;
    for (;;) {
        while (next < settled.size())
            settle(settled[next++], list);
        while (firstUnsettled < segments && (isLeftOut(firstUnsettled) || link(firstUnsettled).order != 0))
            ++firstUnsettled;
        if (firstUnsettled == segments)
            break;
        cutFlatLoop(firstUnsettled);
    }
}

void RiverNetwork::settle(int segment, const GrowList<RiverVertex>& list)
{
    Link& here = links[static_cast<std::size_t>(segment)];
    here.order = static_cast<std::uint8_t>(here.topOrder == 0 ? 1
            : here.topCount >= 2                              ? here.topOrder + 1
                                                              : here.topOrder);
    if (here.down < 0)
        return;
    Link& below = links[static_cast<std::size_t>(here.down)];
    if (here.order > below.topOrder) {
        below.topOrder = here.order;
        below.topCount = 1;
    } else if (here.order == below.topOrder && below.topCount < 2) {
        ++below.topCount;
    }
    // The river goes on up the branch of the highest order, then of the
    // larger flow, then the one listed first.
    const int other = below.upstream;
    const auto flowOf = [&list](int k) { return list[2 * k].flow; };
    if (other < 0 || here.order > link(other).order
        || (here.order == link(other).order
            && (flowOf(segment) > flowOf(other) || (flowOf(segment) == flowOf(other) && segment < other))))
        below.upstream = segment;
    if (--below.river == 0)
        settled.push_back(here.down);
}

// Every unsettled segment lies on a loop, since a point has one way out and
// the branches into a loop have all settled; the first of them is the
// loop's lowest-numbered segment. The segment before it now ends its river.
void RiverNetwork::cutFlatLoop(int first)
{
    int last = first;
    while (link(last).down != first)
        last = link(last).down;
    links[static_cast<std::size_t>(last)].down = -1;
    if (--links[static_cast<std::size_t>(first)].river == 0)
        settled.push_back(first);
}

void RiverNetwork::findMouths()
{
    for (auto k = settled.rbegin(); k != settled.rend(); ++k) {
        Link& entry = links[static_cast<std::size_t>(*k)];
        RiverMouth mouth = RiverMouth::Sink;
        if (entry.down >= 0)
            mouth = static_cast<RiverMouth>(links[static_cast<std::size_t>(entry.down)].mouth);
        else if (entry.flags & EndBelowSea)
            mouth = RiverMouth::Sea;
        else if (entry.flags & EndStandingWater)
            mouth = RiverMouth::Lake;
        entry.mouth = static_cast<std::uint8_t>(mouth);
    }
}

void RiverNetwork::nameRivers()
{
    const int segments = segmentCount();
    for (int k = 0; k < segments; ++k) {
        if (!isSource(k))
            continue;
        ++rivers;
        for (int on = k; on >= 0; on = nextOnRiver(on))
            links[static_cast<std::size_t>(on)].river = rivers;
    }
}

double RiverNetwork::bytesNeeded(double segments)
{
    return largeBlockBytes(segments * sizeof(Link)) + largeBlockBytes(segments * sizeof(int));
}
