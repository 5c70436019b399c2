// Flow accumulation of the world variant: every land point sends the rain
// that drains through it to its lowest neighbour, the single-direction
// steepest descent of O'Callaghan and Mark, "The extraction of drainage
// networks from digital elevation data", Computer Vision, Graphics, and
// Image Processing 28 (1984) 323-344. On the triangular lattice the
// neighbours lie at nearly equal distances, so the steepest descent is the
// lowest neighbour, the very neighbour the rivers stage draws a segment to
// (RiverRule.h), and the water runs where the rivers are drawn.
//
// After the depression filling (PriorityFlood.cpp) every land point has a
// strictly lower neighbour, so one sweep in the water pass's order, highest
// elevation first, settles every point before the point it drains into.
// A point's own water is its mean rain times WaterUnit times its share of
// a weather-grid cell (the weather grid's point count over the full grid's):
// waterFlow is then the rain of so many weather cells, in water depth, that
// runs through the point, the same physical quantity at every map size.
// The sea takes what reaches it and passes nothing on.
// Worked example: three land points in a row down to the sea, each with the
// rain 1 of a full cell worth a quarter of a weather cell: flows 0.25, 0.5
// and 0.75 units (times WaterUnit); the sea point beside them shows 0.75.
#include <algorithm>
#include <cmath>

#include "ParallelSweep.h"
#include "Stages.h"
#include "WorldStages.h"

void accumulateFlow(
    Planet& planet, const GridTables& tables, const PlanetParams& params, const LargeTable<float>& meanRain)
{
    const float seaLevel = params.seaLevel;
    const double weatherPoints = 10.0 * (WeatherGridSize - 1) * (WeatherGridSize - 1) + 2.0;
    const float cellShare = static_cast<float>(weatherPoints / planet.distinctPointCount());
    for (const int ref : tables.walk) {
        const int record = tables.recordOf(ref);
        SurfacePoint& p = planet.points[record];
        p.waterFlow = p.elevation < seaLevel ? 0.0f : meanRain[static_cast<size_t>(record)] * WaterUnit * cellShare;
    }
    const FilledLargeTable<int> order = elevationOrder(planet, tables);
    for (const int position : order) {
        const int record = tables.recordOf(tables.walk[static_cast<size_t>(position)]);
        const SurfacePoint& p = planet.points[record];
        if (p.elevation < seaLevel)
            continue;
        int around[6];
        const int count = tables.neighbourRecordsOf(record, around);
        int lowest = around[0];
        for (int k = 1; k < count; ++k)
            if (planet.points[around[k]].elevation < planet.points[lowest].elevation)
                lowest = around[k];
        if (planet.points[lowest].elevation < p.elevation)
            planet.points[lowest].waterFlow += p.waterFlow;
    }
    for (const int ref : tables.walk)
        if (ref < 0) {
            const float flow = planet.points[tables.recordOf(ref)].waterFlow;
            tables.forEachCopy(ref, [&](int record) { planet.points[record].waterFlow = flow; });
        }
}

// Erosion of the loose soil by the running water, the detachment-limited
// stream-power law (Howard, "A detachment-limited model of drainage basin
// evolution", Water Resources Research 30, 1994; m = 1/2, n = 1, as
// Whipple and Tucker 1999 discuss): the soil a point loses grows as the
// square root of the water draining through it times the slope to the point
// it drains into. Both are taken in units of the weather grid (the flow in
// weather cells' rain, the slope per weather-grid step), so the same river
// on the same slope strips the same soil at every map size. The rock and the
// drainage stay as they are; the soil layer shows where water has worked.
void erodeSoil(Planet& planet, const GridTables& tables, const PlanetParams& params)
{
    constexpr float ErosionRate = 40.0f; // soil share stripped per (sqrt(flow) x slope)
    const float seaLevel = params.seaLevel;
    const float stepsPerWeatherStep = static_cast<float>(planet.lastIndex) / static_cast<float>(WeatherGridSize - 1);
    const int count = static_cast<int>(tables.walk.size());
    sweepInParallel(count, sweepPartsFor(count), [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int ref = tables.walk[static_cast<size_t>(i)];
            const int record = tables.recordOf(ref);
            const SurfacePoint& p = planet.points[record];
            if (p.elevation < seaLevel || isStandingWater(p))
                continue;
            int around[6];
            const int n = tables.neighbourRecordsOf(record, around);
            float lowest = planet.points[around[0]].elevation;
            for (int k = 1; k < n; ++k)
                lowest = std::min(lowest, planet.points[around[k]].elevation);
            const float slope = std::max(0.0f, p.elevation - lowest) * stepsPerWeatherStep;
            const float stripped = std::min(1.0f, ErosionRate * std::sqrt(p.waterFlow / WaterUnit) * slope);
            const float soil = MaxSoil * (1.0f - stripped);
            tables.forEachCopy(ref, [&](int copy) { planet.points[copy].soil = soil; });
        }
    });
}
