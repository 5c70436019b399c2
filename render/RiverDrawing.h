#pragma once
// River segments drawn as fading, semi-transparent lines over the maps.
#include "Image.h"
#include "PlanetParams.h"

inline constexpr const char* RiversMessage = "Creating rivers";

// Blue (0.2, 0.2, 0.8), at both ends of every segment.
extern const Pixel RiverColour;

// A river end's opacity: 0 at or below the planet's riverFlowLow, 1 at or
// above its riverFlowHigh, linear between (with equal thresholds, 1 from the
// threshold up).
float flowOpacity(float flow, const PlanetParams& params);

// The river pass: every segment of params.riverList over the ground map and
// the soil panel, opacity from the flows at its ends (0 at riverFlowLow, 1 at
// riverFlowHigh) scaled by the mask's red byte. progress, when given, hears
// ("Creating rivers", k / count) before each segment and 1.0 at the end.
void drawRivers(
    const PlanetParams& params, Image& ground, Image& soil, const Image& mask, ProgressCallback progress = nullptr);

// A line on a map that wraps left-right and top-bottom: a line longer than
// half the picture is drawn as two pieces leaving the picture on opposite
// sides. Ends may lie outside the picture; mask (same size) may be null.
void drawWrappedLine(Image& image, int x0, int y0, int x1, int y1, Pixel colour0, Pixel colour1, float opacity0,
    float opacity1, const Image* mask);

// One straight line, pixels outside the picture dropped. The colour runs from
// colour0 at (x0, y0) to colour1 at (x1, y1); the opacity runs the other way,
// from opacity1 at (x0, y0) to opacity0 at (x1, y1).
void drawBlendedLine(Image& image, int x0, int y0, int x1, int y1, Pixel colour0, Pixel colour1, float opacity0,
    float opacity1, const Image* mask);

// (1 - t) a + t b per byte, truncated.
Pixel blendPixel(Pixel a, Pixel b, float t);
