#pragma once
// The colour of one map point in each of the seven maps.
#include "FinishedPlanet.h"
#include "MapImages.h"

// What the colouring needs from the planet's statistics, worked out once per
// render. Spans that are 0 (a flat planet, one temperature everywhere, no
// rain) are flagged here so that no pixel ever divides by them.
struct ColourScales {
    float elevationLow = 0.0f;    // elevation units
    float elevationScale = 0.0f;  // 1 / (elevationHigh - elevationLow); 0 when that span is 0
    float seaLevel = 0.0f;        // elevation units
    float reliefSpan = 0.0f;      // elevationHigh - seaLevel; 0 turns the relief off
    float largestRainfall = 0.0f; // moisture units; 0 when nothing has rained
    float temperatureLow = 0.0f;  // degrees
    float temperatureSpan = 0.0f; // temperatureHigh - temperatureLow, degrees
    float riverFlowHigh = 0.0f;   // flow of full vegetation cover and opaque rivers

    // From the planet's statistics and river thresholds. The largest
    // rainfall is recorded only by the rivers stage; until then (maps drawn
    // between climate turns) it is taken from the packed values themselves.
    static ColourScales from(const FinishedPlanet& planet);
};

// Palette of the ground map.
namespace GroundPalette {
inline const Pixel Olive = Pixel::fromBytes(96, 96, 0);     // bare ground at 20 degrees
inline const Pixel Yellow = Pixel::fromBytes(255, 255, 0);  // desert, 50 degrees and hotter
inline const Pixel Brown = Pixel::fromBytes(96, 48, 0);     // bare ground, 5 degrees and colder
inline const Pixel Green = Pixel::fromBytes(0, 128, 0);     // vegetation at 20 degrees
inline const Pixel DarkGreen = Pixel::fromBytes(0, 48, 0);  // vegetation, hot or cold
inline const Pixel White = Pixel::fromBytes(255, 255, 255); // ice, snow, lit slopes
inline const Pixel Black = Pixel::fromBytes(0, 0, 0);       // slopes in shadow
inline constexpr std::uint8_t WaterBlue = 178;              // trunc(0.7 x 255)
} // namespace GroundPalette

// a (1 - t) + b t per channel, in float intensities, stored back as bytes:
// every blend requantises, so a chain of blends must run in a fixed order.
Pixel blend(Pixel a, Pixel b, float t);

// Relief shade in [-0.4, 0.4] from the point and its neighbour one column
// west and one row north (null: no neighbour, shade 0). Positive lightens.
float reliefShade(
    const SurfacePoint& point, const SurfacePoint* neighbour, float altShadeMul, const ColourScales& scales);
