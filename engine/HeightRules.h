#pragma once
// Heights as the temperature step and the climate turns see them, in the two
// builds of the engine, and the divisions by the land's height range.
//
// The console program's engine counts the loose soil into the height of the
// surface; the desktop program's engine leaves it out. Both divide heights
// above the sea by (elevationHigh - seaLevel), which is 0 on a planet without
// land (no histogram bin passes the sea fraction, or a perfectly flat
// planet); these helpers keep every such division finite.
#include <cmath>
#include <limits>

#include "PlanetParams.h"
#include "SurfacePoint.h"

// Height of the surface that water and air meet: rock, water and (console
// build) soil.
inline float groundHeight(const SurfacePoint& p, EngineVariant variant)
{
    return variant == EngineVariant::Console ? surfaceHeight(p) : p.elevation + p.waterDepth;
}

// Height above the sea as a share of the highest land, 0 below the sea. With
// no land above the sea there is no height to share out: 0.
inline float shareOfLandHeight(float height, float seaLevel, float elevationHigh)
{
    const float span = elevationHigh - seaLevel;
    if (!(span > 0.0f))
        return 0.0f;
    const float h = (height - seaLevel) / span;
    return h > 0.0f ? h : 0.0f;
}

// Soil moved per unit of water moved, E = 2 / (elevationHigh - seaLevel)
// (0.002 / ... in the desktop build). 0 when no land stands above the sea;
// the largest float when the span is so small that the quotient overflows.
inline float erosionScaleFor(const PlanetParams& params)
{
    const float span = params.elevationHigh - params.seaLevel;
    if (!(span > 0.0f))
        return 0.0f;
    const float scale = (params.variant == EngineVariant::Console ? 2.0f : 0.002f) / span;
    return std::isfinite(scale) ? scale : std::numeric_limits<float>::max();
}

inline float clampToUnit(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
