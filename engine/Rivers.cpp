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
#include <deque>
#include <new>
#include <vector>

#include "FlowHistogram.h"
#include "GridTables.h"
#include "ParallelSweep.h"
#include "RiverRule.h"
#include "Stages.h"

namespace {

constexpr int CoarseBins = 200;
constexpr int FineBins = 1024;

// Every sweep of this stage reads the walk in parts on the cores: maxima,
// counts and histogram counts come out the same in any order, and the
// segments of the parts are joined in walk order.
template <typename Work> void sweepWalk(const GridTables& tables, int parts, Work work)
{
    sweepInParallel(static_cast<int>(tables.walk.size()), parts, [&](int part, int begin, int end) {
        for (int i = begin; i < end; ++i)
            work(part, tables.recordOf(tables.walk[static_cast<size_t>(i)]));
    });
}

void addFlowsOfDryPoints(const Planet& planet, const GridTables& tables, int parts, FlowHistogram& histogram)
{
    // Built in place (a histogram owns its counters), a cache line apart so
    // the parts' running totals never share one.
    struct alignas(64) PartHistogram {
        PartHistogram(float low, float high, int bins)
            : counted(low, high, bins)
        {
        }
        FlowHistogram counted;
    };
    std::deque<PartHistogram> partHistograms;
    for (int part = 0; part < parts; ++part)
        partHistograms.emplace_back(histogram.low, histogram.high, histogram.binCount);
    sweepWalk(tables, parts, [&](int part, int record) {
        const SurfacePoint& p = planet.points[record];
        if (!isStandingWater(p))
            partHistograms[static_cast<size_t>(part)].counted.add(p.waterFlow);
    });
    for (const PartHistogram& part : partHistograms)
        histogram.addCounts(part.counted);
}

// The segment from a river point to its lowest neighbour, unless every
// neighbour is higher (a pit).
bool riverSegmentOf(const Planet& planet, int record, RiverVertex segment[2])
{
    const SurfacePoint& p = planet.points[record];
    const GridCoord slot = planet.coordOf(record);
    GridCoord around[6];
    const int count = planet.neighboursOf(slot, around);
    const int lowest = lowestNeighbour(around, count, [&](const GridCoord& c) { return planet.pointAt(c).elevation; });
    const SurfacePoint& l = planet.pointAt(around[lowest]);
    if (l.elevation > p.elevation)
        return false;
    const LatLon here = planet.latLonOf(slot);
    const LatLon there = planet.latLonOf(around[lowest]);
    segment[0] = {here.lonFraction, here.latFraction, p.waterFlow};
    segment[1] = {there.lonFraction, there.latFraction, l.waterFlow};
    return true;
}

} // namespace

void recordRiverMaxima(const Planet& planet, const GridTables& tables, PlanetParams& params)
{
    if (!planet.points)
        return;
    const int parts = sweepPartsFor(static_cast<int>(tables.walk.size()));

    // A cache line a part, so the parts' running maxima never share one.
    struct alignas(64) Largest {
        float waterFlow = 0.0f;
        float rainfall = 0.0f;
    };
    std::vector<Largest> largest(static_cast<size_t>(parts));
    sweepWalk(tables, parts, [&](int part, int record) {
        const SurfacePoint& p = planet.points[record];
        Largest& mine = largest[static_cast<size_t>(part)];
        if (p.waterFlow > mine.waterFlow)
            mine.waterFlow = p.waterFlow;
        if (p.rainfall > mine.rainfall)
            mine.rainfall = p.rainfall;
    });
    params.waterFlowing = 0.0f;
    params.rainfall = 0.0f;
    for (const Largest& mine : largest) {
        if (mine.waterFlow > params.waterFlowing)
            params.waterFlowing = mine.waterFlow;
        if (mine.rainfall > params.rainfall)
            params.rainfall = mine.rainfall;
    }
}

void makeRivers(const Planet& planet, const GridTables& tables, PlanetParams& params)
{
    if (!planet.points)
        return;
    recordRiverMaxima(planet, tables, params);
    const int parts = sweepPartsFor(static_cast<int>(tables.walk.size()));
    FlowHistogram coarse(0.0f, params.waterFlowing, CoarseBins);
    addFlowsOfDryPoints(planet, tables, parts, coarse);
    const float p99 = coarse.valueAt(0.99f);
    FlowHistogram fine(0.0f, p99, FineBins);
    addFlowsOfDryPoints(planet, tables, parts, fine);
    params.riverFlowLow = fine.valueAt(1.0f - params.riverFraction);
    params.riverFlowHigh = fine.valueAt(1.0f - params.riverFraction * 0.25f);

    makeRiverSegments(planet, tables, params);
}

void makeRiverSegments(const Planet& planet, const GridTables& tables, PlanetParams& params)
{
    if (!planet.points)
        return;
    const int parts = sweepPartsFor(static_cast<int>(tables.walk.size()));
    const float threshold = params.riverFlowLow;
    // Room for every segment at once: growing by a few entries per segment
    // would copy the list over and over on large planets. Each part gets
    // room for two vertices per river point of its stretch, and the parts'
    // segments are then closed up in walk order.
    struct alignas(64) Count {
        long long riverPoints = 0;
    };
    std::vector<Count> counts(static_cast<size_t>(parts));
    sweepWalk(tables, parts, [&](int part, int record) {
        counts[static_cast<size_t>(part)].riverPoints += isRiverPoint(planet.points[record], threshold);
    });
    long long allRiverPoints = 0;
    for (const Count& counted : counts)
        allRiverPoints += counted.riverPoints;
    GrowList<RiverVertex>& list = params.riverList;
    if (allRiverPoints == 0)
        return;
    if (list.count + 2 * allRiverPoints > INT_MAX || !list.reserve(list.count + static_cast<int>(2 * allRiverPoints)))
        throw std::bad_alloc();

    std::vector<int> partStart(static_cast<size_t>(parts));
    std::vector<int> partEnd(static_cast<size_t>(parts));
    long long next = list.count;
    for (int part = 0; part < parts; ++part) {
        partStart[static_cast<size_t>(part)] = static_cast<int>(next);
        partEnd[static_cast<size_t>(part)] = static_cast<int>(next);
        next += 2 * counts[static_cast<size_t>(part)].riverPoints;
    }
    sweepWalk(tables, parts, [&](int part, int record) {
        if (!isRiverPoint(planet.points[record], threshold))
            return;
        int& end = partEnd[static_cast<size_t>(part)];
        if (riverSegmentOf(planet, record, &list.items[end]))
            end += 2;
    });
    int filled = partEnd[0];
    for (int part = 1; part < parts; ++part)
        for (int v = partStart[static_cast<size_t>(part)]; v < partEnd[static_cast<size_t>(part)]; ++v)
            list.items[filled++] = list.items[v];
    list.count = filled;
}
