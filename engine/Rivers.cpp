// Rivers (end of stage 3): the points with the most water flow.
//
// Nothing is traced from a source. The flows of every point without standing
// water are ranked in two histograms (200 bins up to the largest flow, then
// 1024 bins up to its 99th percentile, so the fine one resolves the flows
// that matter); the flow at the share 1 - riverFraction is the river
// threshold riverFlowLow, the one at 1 - riverFraction / 4 the flow of a
// fully drawn river, riverFlowHigh. Every point above the threshold gets one
// segment to its lowest neighbour; since that neighbour is usually a river
// point too, the segments join into courses that run down to the sea, a lake
// or a pit. Worked example: with riverFraction 0.05 the thresholds are the
// 95th and 98.75th percentiles of the counted flows.
#include <climits>
#include <new>

#include "FlowHistogram.h"
#include "GridTables.h"
#include "RiverRule.h"
#include "Stages.h"

float riverFlowLow = 30.0f * WaterUnit;
float riverFlowHigh = 100.0f * WaterUnit;

namespace {

constexpr int CoarseBins = 200;
constexpr int FineBins = 1024;

void addFlowsOfDryPoints(const Planet& planet, const GridTables& tables, FlowHistogram& histogram)
{
    for (const int ref : tables.walk) {
        const SurfacePoint& p = planet.points[tables.recordOf(ref)];
        if (!isStandingWater(p))
            histogram.add(p.waterFlow);
    }
}

} // namespace

void makeRivers(const Planet& planet, const GridTables& tables, PlanetParams& params)
{
    if (!planet.points)
        return;

    params.waterFlowing = 0.0f;
    params.rainfall = 0.0f;
    for (const int ref : tables.walk) {
        const SurfacePoint& p = planet.points[tables.recordOf(ref)];
        if (p.waterFlow > params.waterFlowing)
            params.waterFlowing = p.waterFlow;
        if (p.rainfall > params.rainfall)
            params.rainfall = p.rainfall;
    }

    FlowHistogram coarse(0.0f, params.waterFlowing, CoarseBins);
    addFlowsOfDryPoints(planet, tables, coarse);
    const float p99 = coarse.valueAt(0.99f);
    FlowHistogram fine(0.0f, p99, FineBins);
    addFlowsOfDryPoints(planet, tables, fine);
    riverFlowLow = fine.valueAt(1.0f - params.riverFraction);
    riverFlowHigh = fine.valueAt(1.0f - params.riverFraction * 0.25f);
    params.riverFlowLow = riverFlowLow;
    params.riverFlowHigh = riverFlowHigh;

    // Room for every segment at once: growing by a few entries per segment
    // would copy the list over and over on large planets.
    GrowList<RiverVertex>& list = params.riverList;
    long long riverPoints = 0;
    for (const int ref : tables.walk)
        riverPoints += isRiverPoint(planet.points[tables.recordOf(ref)], riverFlowLow);
    if (riverPoints > 0 && list.count + 2 * riverPoints <= INT_MAX
        && !list.reserve(list.count + static_cast<int>(2 * riverPoints)))
        throw std::bad_alloc();

    for (const int ref : tables.walk) {
        const int record = tables.recordOf(ref);
        const SurfacePoint& p = planet.points[record];
        if (!isRiverPoint(p, riverFlowLow))
            continue;
        const GridCoord slot = planet.coordOf(record);
        GridCoord around[6];
        const int count = planet.neighboursOf(slot, around);
        const int lowest
            = lowestNeighbour(around, count, [&](const GridCoord& c) { return planet.pointAt(c).elevation; });
        const SurfacePoint& l = planet.pointAt(around[lowest]);
        if (l.elevation > p.elevation)
            continue; // a pit: every neighbour is higher
        if (list.count + 2 > list.capacity && !list.reserve(list.capacity + list.growBy))
            throw std::bad_alloc();
        const LatLon here = planet.latLonOf(slot);
        const LatLon there = planet.latLonOf(around[lowest]);
        list.append({here.lonFraction, here.latFraction, p.waterFlow});
        list.append({there.lonFraction, there.latFraction, l.waterFlow});
    }
}
