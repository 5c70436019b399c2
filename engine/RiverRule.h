#pragma once
// Which points carry a river and where each one runs: the rule of the rivers
// stage (Rivers.cpp), kept here so that whoever names the ends of the
// stage's segments from a finished planet's values (the GeoJSON writer)
// applies the very same rule to the same floats and finds the same
// segments, in the same order.
#include "Planet.h"
#include "SurfacePoint.h"

// A river point holds no standing water and its flow exceeds the river
// threshold; a flow equal to the threshold is not enough.
inline bool isRiverPoint(const SurfacePoint& p, float riverFlowLow)
{
    return !isStandingWater(p) && p.waterFlow > riverFlowLow;
}

// The lowest of a point's count neighbours (neighboursOf order), by
// elevation alone; among equal elevations the first listed wins. The river
// point gets a segment to it unless it lies higher than the point itself (a
// pit). elevationOf(slot) reads a slot's elevation.
template <typename ElevationOf> int lowestNeighbour(const GridCoord* around, int count, ElevationOf elevationOf)
{
    int lowest = 0;
    float lowestElevation = elevationOf(around[0]);
    for (int k = 1; k < count; ++k) {
        const float elevation = elevationOf(around[k]);
        if (elevation < lowestElevation) {
            lowest = k;
            lowestElevation = elevation;
        }
    }
    return lowest;
}
