// Colouring: ground cover, ice, water, relief and the six other maps.
//
// Ground cover mixes a bare-ground colour and a vegetation colour, both
// chosen by temperature T (olive and green at 20 degrees; towards yellow and
// dark green when hotter, brown and dark green when colder). The vegetation
// share grows with rain (full from a third of the largest rainfall), peaks at
// 25 degrees, is topped up by water flowing through, and is 0 on standing
// water. Standing water then keeps a fifth of the red and green and turns
// blue; ice whitens land below 5 degrees (fully at -10) and water below -12.5
// (fully at -15); last the relief darkens or lightens by up to 40 %.
// Each step is a blend that stores bytes, so the steps run in exactly this
// order.
//
// Example: T = 20, no rain, no flow, dry land, flat: bare = olive, cover 0,
// no ice, no shade, so the pixel is olive (96, 96, 0): a blend with t = 0
// gives back its first colour's bytes.
#include <algorithm>
#include <array>
#include <cmath>

#include "MapColouring.h"
#include "MapRenderer.h"
#include "SampleGrid.h"
#include "Stages.h"

namespace {

using namespace GroundPalette;

// NaN counts as 0, so no undefined value travels on.
float clamp01(float q)
{
    if (!(q > 0.0f))
        return 0.0f;
    return q > 1.0f ? 1.0f : q;
}

// Relief shading constants.
constexpr float ShadeClamp = 0.4f;
constexpr float ShadeCurve = 2.5f;
constexpr float WaterShadeFactor = 0.3f;

// A point whose temperature span is 0 sits in the middle of the scale.
constexpr float FlatTemperature = 0.5f;
// A planet without elevation span is drawn mid-grey.
constexpr float FlatElevation = 0.5f;

Pixel greyPixel(float v)
{
    return Pixel(v, v, v);
}

// rain / largest rainfall, 0 when nothing has rained anywhere.
float rainShare(float rain, const ColourScales& scales)
{
    return scales.largestRainfall > 0.0f ? rain / scales.largestRainfall : 0.0f;
}

// How far flowing water makes up for rain: 1 at riverFlowHigh and above.
float flowShare(float flow, const ColourScales& scales)
{
    if (scales.riverFlowHigh == 0.0f)
        return flow > 0.0f ? 1.0f : 0.0f;
    return clamp01(flow / scales.riverFlowHigh);
}

} // namespace

ColourScales ColourScales::from(const FinishedPlanet& planet)
{
    const PlanetParams& params = planet.params();
    ColourScales scales;
    scales.elevationLow = params.elevationLow;
    const float elevationSpan = params.elevationHigh - params.elevationLow;
    const float elevationScale = 1.0f / elevationSpan;
    scales.elevationScale = std::isfinite(elevationScale) ? elevationScale : 0.0f;
    scales.seaLevel = params.seaLevel;
    scales.reliefSpan = params.elevationHigh - params.seaLevel;
    scales.temperatureLow = params.temperatureLow;
    scales.temperatureSpan = params.temperatureHigh - params.temperatureLow;
    scales.riverFlowHigh = params.riverFlowHigh;
    scales.largestRainfall = params.rainfall;
    if (!(scales.largestRainfall > 0.0f))
        scales.largestRainfall = planet.values().largestRainfall();
    return scales;
}

namespace {

// byte / 255 as a float, for every byte: the same value as the division,
// looked up instead of divided for every channel of every blend.
constexpr std::array<float, 256> byteIntensities()
{
    std::array<float, 256> of{};
    for (int b = 0; b < 256; ++b)
        of[static_cast<std::size_t>(b)] = static_cast<float>(b) / 255.0f;
    return of;
}
constexpr std::array<float, 256> ByteIntensity = byteIntensities();

} // namespace

Pixel blend(Pixel a, Pixel b, float t)
{
    // For every byte v, trunc(float(v / 255) x 255) is v again, so the ends
    // of a blend give back their colour exactly and need no arithmetic.
    if (t == 0.0f)
        return a;
    if (t == 1.0f)
        return b;
    const float keep = 1.0f - t;
    const auto channel
        = [t, keep](std::uint8_t from, std::uint8_t to) { return ByteIntensity[from] * keep + ByteIntensity[to] * t; };
    return Pixel(channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue));
}

float reliefShade(
    const SurfacePoint& point, const SurfacePoint* neighbour, float altShadeMul, const ColourScales& scales)
{
    if (!neighbour || scales.reliefSpan == 0.0f)
        return 0.0f;
    float s = 2.0f * (point.elevation - neighbour->elevation) / scales.reliefSpan * altShadeMul;
    if (std::isnan(s))
        return 0.0f;
    s = std::clamp(s, -ShadeClamp, ShadeClamp);
    const float sign = s < 0.0f ? -1.0f : (s > 0.0f ? 1.0f : 0.0f);
    const float a = 1.0f - ShadeCurve * std::fabs(s);
    return (1.0f - a * a) * ShadeClamp * sign;
}

void MapRenderer::colourPixel(MapImages& maps, int x, int y, const SurfacePoint& point, const SurfacePoint* neighbour,
    float altShadeMul, const ColourScales& scales)
{
    const float T = point.temperature;
    const bool water = isStandingWater(point);
    float shade = reliefShade(point, neighbour, altShadeMul, scales);

    Pixel bare;
    Pixel plant;
    if (T > 20.0f) {
        bare = blend(Olive, Yellow, clamp01((T - 20.0f) / 30.0f));
        plant = blend(Green, DarkGreen, clamp01((T - 20.0f) / 20.0f));
    } else {
        const float t = clamp01((T - 20.0f) / (5.0f - 20.0f));
        bare = blend(Olive, Brown, t);
        plant = blend(Green, DarkGreen, t);
    }

    float cover = scales.largestRainfall > 0.0f ? std::min(1.0f, 3.0f * point.rainfall / scales.largestRainfall) : 0.0f;
    cover = cover * clamp01((50.0f - T) / 25.0f) * clamp01((T + 10.0f) / 35.0f);
    cover = std::min(1.0f, cover + flowShare(point.waterFlow, scales));
    cover = cover * (0.8f + 0.2f * clamp01((50.0f - T) / 10.0f));
    if (water)
        cover = 0.0f;
    Pixel colour = blend(bare, plant, cover);

    if (water) {
        colour.red = intensityByte(static_cast<float>(colour.red) / 255.0f * 0.2f);
        colour.green = intensityByte(static_cast<float>(colour.green) / 255.0f * 0.2f);
        colour.blue = WaterBlue;
        shade = shade * WaterShadeFactor;
    }

    const float landIce = clamp01(1.0f - (T + 10.0f) / (5.0f + 10.0f));
    maps.riverMask.setPixel(x, y, greyPixel(water ? 0.0f : std::max(1.0f - landIce, 0.2f)));
    const float ice = water ? 1.0f - clamp01((T + 15.0f) / 2.5f) : landIce;

    colour = blend(colour, White, ice);
    colour = blend(colour, Black, std::max(-shade, 0.0f));
    colour = blend(colour, White, std::max(shade, 0.0f));
    maps.ground.setPixel(x, y, colour);

    const float e = scales.elevationScale == 0.0f
        ? FlatElevation
        : clamp01((point.elevation - scales.elevationLow) * scales.elevationScale);
    Pixel elevationColour = greyPixel(e);
    if (water) {
        elevationColour.red = elevationColour.green = intensityByte(e * 0.5f);
        elevationColour.blue = WaterBlue;
    }
    maps.elevation.setPixel(x, y, elevationColour);

    const float r = rainShare(point.rainfall, scales);
    maps.rainfall.setPixel(x, y, Pixel(water ? 0.0f : 0.1f, r, r / 2.0f));

    const float t
        = scales.temperatureSpan == 0.0f ? FlatTemperature : (T - scales.temperatureLow) / scales.temperatureSpan;
    maps.temperature.setPixel(x, y, Pixel(t, 0.0f, 1.0f - t));

    maps.moisture.setPixel(x, y, Pixel(0.0f, 0.0f, std::min(point.moisture, 1.0f)));

    Pixel soilColour = greyPixel(clamp01(1.0f - point.soil / MaxSoil));
    if (water && point.elevation > scales.seaLevel)
        soilColour.red = 255;
    maps.soil.setPixel(x, y, soilColour);
}
