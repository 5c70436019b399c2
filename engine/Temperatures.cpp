// Temperatures (start of stage 3): latitude, height and the fractal offset.
//
// At sea level a point is 40 degrees at the equator and -20 at the poles
// (40 - 120 |lat - 0.5| with lat 0..1), moved by its fractal offset. Height
// cools it towards -40: with h its height above the sea as a share of the
// highest land, f = 1.2 h^2 (at most 1) and t' = t - (t + 40) f. Worked
// example: an equator point with offset 0 whose surface lies halfway up
// (h = 0.5) gets f = 0.3 and 40 - 80 * 0.3 = 16 degrees. Every point then
// starts with air moisture 0.5 over standing water and 0.1 elsewhere.
//
// Points are independent, so the sweep runs on both cores; the range of the
// temperatures is a minimum and a maximum and comes out the same.
#include <cmath>
#include <new>
#include <vector>

#include "GridTables.h"
#include "HeightRules.h"
#include "ParallelSweep.h"
#include "Stages.h"

void computeTemperatures(Planet& planet, GridTables& tables, PlanetParams& params)
{
    if (!planet.points)
        return;
    const LargeTable<LatLon>& latLons = tables.recordLatLons(planet);
    const int count = static_cast<int>(tables.walk.size());
    const int parts = sweepPartsFor(count);
    const float firstOffset = planet.points[0].temperature;
    struct Range {
        float low, high;
    };
    std::vector<Range> partRanges(static_cast<size_t>(parts), Range{firstOffset, firstOffset});
    const float seaLevel = params.seaLevel;
    const float elevationHigh = params.elevationHigh;
    const EngineVariant variant = params.variant;

    sweepInParallel(count, parts, [&](int part, int begin, int end) {
        Range& range = partRanges[static_cast<size_t>(part)];
        for (int i = begin; i < end; ++i) {
            const int ref = tables.walk[static_cast<size_t>(i)];
            const int record = tables.recordOf(ref);
            SurfacePoint working = planet.points[record];
            const float latitude = latLons[static_cast<size_t>(record)].latFraction;
            const float base = 40.0f - 120.0f * std::fabs(latitude - 0.5f) + working.temperature;
            const float h = shareOfLandHeight(groundHeight(working, variant), seaLevel, elevationHigh);
            const float f = clampToUnit(1.2f * h * h);
            working.temperature = base - (base + 40.0f) * f;
            if (working.temperature < range.low)
                range.low = working.temperature;
            else if (working.temperature > range.high)
                range.high = working.temperature;
            working.moisture = isStandingWater(working) ? 0.5f : 0.1f;
            tables.forEachCopy(ref, [&](int copy) { planet.points[copy] = working; });
        }
    });

    params.temperatureLow = firstOffset;
    params.temperatureHigh = firstOffset;
    for (const Range& r : partRanges) {
        if (r.low < params.temperatureLow)
            params.temperatureLow = r.low;
        if (r.high > params.temperatureHigh)
            params.temperatureHigh = r.high;
    }
}
