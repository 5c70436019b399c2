// Colouring: relief shade, ground cover, water, ice, the river mask and the
// other panels, including planets whose statistics have no span.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "MapColouring.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "Stages.h"

namespace {

struct Rgb {
    int r, g, b;
};

void expectPixel(const Pixel& p, Rgb want, const char* what)
{
    EXPECT_EQ(p.red, want.r) << what;
    EXPECT_EQ(p.green, want.g) << what;
    EXPECT_EQ(p.blue, want.b) << what;
}

// Elevations 0..1 with the sea at 0.5, temperatures -20..40, rain up to 1.
ColourScales ordinaryScales()
{
    ColourScales s;
    s.elevationLow = 0.0f;
    s.elevationScale = 1.0f;
    s.seaLevel = 0.5f;
    s.reliefSpan = 0.5f;
    s.largestRainfall = 1.0f;
    s.temperatureLow = -20.0f;
    s.temperatureSpan = 60.0f;
    s.riverFlowHigh = 0.01f;
    return s;
}

SurfacePoint land(float temperature)
{
    SurfacePoint p;
    p.temperature = temperature;
    p.elevation = 0.7f;
    return p;
}

SurfacePoint water(float temperature)
{
    SurfacePoint p = land(temperature);
    p.elevation = 0.2f;
    p.waterDepth = 0.1f; // deep and still
    return p;
}

// The seven pixels of one coloured point.
struct Colours {
    MapImages maps;
    Colours(const SurfacePoint& p, const SurfacePoint* neighbour, const ColourScales& scales, float altShadeMul = 1.0f)
    {
        EXPECT_TRUE(maps.allocate(1, 1));
        MapRenderer::colourPixel(maps, 0, 0, p, neighbour, altShadeMul, scales);
    }
    Pixel ground() const { return maps.ground.getPixel(0, 0); }
    Pixel mask() const { return maps.riverMask.getPixel(0, 0); }
};

// Every blend stores bytes; a byte turned into an intensity and back must
// come out unchanged, or colours would drift darker blend after blend.
TEST(Blend, BytesSurviveTheRoundTripAndEndsAreExact)
{
    for (int v = 0; v < 256; ++v) {
        const float intensity = static_cast<float>(v) / 255.0f;
        ASSERT_EQ(Pixel(intensity, intensity, intensity).red, v);
    }
    const Pixel a = Pixel::fromBytes(96, 48, 0);
    const Pixel b = Pixel::fromBytes(255, 255, 255);
    EXPECT_EQ(blend(a, b, 0.0f), a);
    EXPECT_EQ(blend(a, b, 1.0f), b);
    // 96/255 x 0.5 + 0.5 = 0.688..., 175.5 truncated; 48: 151.5; 0: 127.5.
    EXPECT_EQ(blend(a, b, 0.5f), Pixel::fromBytes(175, 151, 127));
}

TEST(ReliefShade, CurveClampAndMultiplier)
{
    const ColourScales scales = ordinaryScales(); // s = 2 dz / 0.5 = 4 dz
    struct Case {
        float dz, altShadeMul, shade;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f},
        {0.025f, 1.0f, 0.175f},   // s = 0.1: a = 0.75, (1 - 0.5625) * 0.4
        {-0.025f, 1.0f, -0.175f}, // lower than the neighbour: darker
        {0.1f, 1.0f, 0.4f},       // s = 0.4: the top of the curve
        {1.0f, 1.0f, 0.4f},       // clamped
        {-1.0f, 1.0f, -0.4f},
        {0.025f, -1.0f, -0.175f}, // a negative multiplier swaps light and dark
        {0.025f, 0.0f, 0.0f},
        {0.025f, std::numeric_limits<float>::infinity(), 0.4f},
    };
    for (const Case& c : cases) {
        SurfacePoint p;
        SurfacePoint n;
        p.elevation = 0.6f + c.dz;
        n.elevation = 0.6f;
        EXPECT_NEAR(reliefShade(p, &n, c.altShadeMul, scales), c.shade, 1e-6f) << c.dz << " " << c.altShadeMul;
    }
    SurfacePoint high;
    high.elevation = 1.0f;
    EXPECT_EQ(reliefShade(high, nullptr, 1.0f, scales), 0.0f); // top row: no neighbour
    ColourScales flat = scales;
    flat.reliefSpan = 0.0f;
    const SurfacePoint low;
    EXPECT_EQ(reliefShade(high, &low, 1.0f, flat), 0.0f);
    // 0 x infinity is not a number: no shade rather than an undefined one.
    EXPECT_EQ(reliefShade(high, &high, std::numeric_limits<float>::infinity(), scales), 0.0f);
}

TEST(GroundColour, TableOfCases)
{
    const ColourScales scales = ordinaryScales();
    SurfacePoint rainy = land(20.0f);
    rainy.rainfall = 1.0f;
    SurfacePoint flowing = land(20.0f);
    flowing.waterFlow = 0.01f; // reaches riverFlowHigh
    SurfacePoint hotFlowing = land(50.0f);
    hotFlowing.waterFlow = 0.02f;
    struct Case {
        const char* what;
        SurfacePoint point;
        Rgb ground;
        int mask;
    };
    const Case cases[] = {
        {"T = 20, no rain: olive", land(20.0f), {96, 96, 0}, 255},
        {"T = 20, rain: olive to green by 30/35", rainy, {13, 123, 0}, 255},
        {"flow alone gives full cover", flowing, {0, 128, 0}, 255},
        {"T = 50 with flow: 0.8 of dark green over yellow", hotFlowing, {50, 89, 0}, 255},
        {"water: a fifth of olive's red and green, blue 178", water(20.0f), {19, 19, 178}, 0},
        {"land at 5 degrees: no ice", land(5.0f), {96, 48, 0}, 255},
        {"land at -2.5 degrees: half iced", land(-2.5f), {175, 151, 127}, 127},
        {"land at -10 degrees: white", land(-10.0f), {255, 255, 255}, 51},
        {"land at -12.5 degrees: white", land(-12.5f), {255, 255, 255}, 51},
        {"water at -12.5 degrees: no ice", water(-12.5f), {19, 9, 178}, 0},
        {"water at -15 degrees: white", water(-15.0f), {255, 255, 255}, 0},
    };
    for (const Case& c : cases) {
        const Colours colours(c.point, nullptr, scales);
        expectPixel(colours.ground(), c.ground, c.what);
        expectPixel(colours.mask(), {c.mask, c.mask, c.mask}, c.what);
    }
}

TEST(GroundColour, ShadeComesLastAndIsCutOnWater)
{
    const ColourScales scales = ordinaryScales();
    SurfacePoint neighbour;
    neighbour.elevation = 0.7f;
    SurfacePoint higher = land(20.0f);
    higher.elevation = 0.725f; // shade +0.175
    SurfacePoint lower = land(20.0f);
    lower.elevation = 0.675f; // shade -0.175
    expectPixel(Colours(higher, &neighbour, scales).ground(), {123, 123, 44}, "lit olive");
    expectPixel(Colours(lower, &neighbour, scales).ground(), {79, 79, 0}, "shaded olive");
    expectPixel(Colours(higher, &neighbour, scales, 0.0f).ground(), {96, 96, 0}, "relief off");

    SurfacePoint lake = water(20.0f);
    SurfacePoint shore = lake;
    lake.elevation = 0.725f;
    shore.elevation = 0.7f; // shade 0.175 x 0.3 on water
    expectPixel(Colours(lake, &shore, scales).ground(), {31, 31, 182}, "lit water");
}

TEST(Panels, ColoursOfTheOtherMaps)
{
    const ColourScales scales = ordinaryScales();
    SurfacePoint p = land(10.0f);
    p.elevation = 0.25f;
    p.rainfall = 0.5f;
    p.moisture = 0.4f;
    p.soil = 0.025f;
    const Colours dry(p, nullptr, scales);
    expectPixel(dry.maps.elevation.getPixel(0, 0), {63, 63, 63}, "elevation");
    expectPixel(dry.maps.rainfall.getPixel(0, 0), {25, 127, 63}, "rainfall");
    expectPixel(dry.maps.temperature.getPixel(0, 0), {127, 0, 127}, "temperature");
    expectPixel(dry.maps.moisture.getPixel(0, 0), {0, 0, 102}, "moisture");
    expectPixel(dry.maps.soil.getPixel(0, 0), {127, 127, 127}, "soil");

    SurfacePoint sea = water(10.0f);
    sea.elevation = 0.25f;
    sea.rainfall = 0.5f;
    sea.moisture = 2.0f;
    sea.soil = 0.0f;
    const Colours wet(sea, nullptr, scales);
    expectPixel(wet.maps.elevation.getPixel(0, 0), {31, 31, 178}, "elevation under water");
    expectPixel(wet.maps.rainfall.getPixel(0, 0), {0, 127, 63}, "rainfall on water");
    expectPixel(wet.maps.moisture.getPixel(0, 0), {0, 0, 255}, "moisture capped at 1");
    expectPixel(wet.maps.soil.getPixel(0, 0), {255, 255, 255}, "sea: no red");

    SurfacePoint lake = sea;
    lake.elevation = 0.6f; // above the sea level: inland water
    lake.soil = 0.05f;
    expectPixel(Colours(lake, nullptr, scales).maps.soil.getPixel(0, 0), {255, 0, 0}, "inland water");
}

// A planet with no spans at all (nothing generated yet): every map gets a
// defined colour instead of a division by zero.
TEST(Panels, DegenerateStatisticsGiveDefinedColours)
{
    Planet planet;
    ASSERT_EQ(planet.configure(16, 1.0f), ConfigureResult::Ok);
    PlanetParams params; // every statistic 0
    params.riverFlowHigh = 0.0f;
    const ColourScales scales = ColourScales::from(*FinishedPlanet::make(planet, params, MapRequest{}));
    EXPECT_EQ(scales.elevationScale, 0.0f);
    EXPECT_EQ(scales.largestRainfall, 0.0f);

    SurfacePoint point = land(20.0f);
    point.elevation = 0.3f;
    SurfacePoint neighbour = land(20.0f);
    neighbour.elevation = 0.0f; // a slope, but no span to measure it against
    const Colours colours(point, &neighbour, scales);
    expectPixel(colours.ground(), {96, 96, 0}, "ground: olive, no relief, no flow cover");
    expectPixel(colours.maps.elevation.getPixel(0, 0), {127, 127, 127}, "elevation: mid grey");
    expectPixel(colours.maps.temperature.getPixel(0, 0), {127, 0, 127}, "temperature: mid scale");
    expectPixel(colours.maps.rainfall.getPixel(0, 0), {25, 0, 0}, "rainfall: none");

    SurfacePoint flowing = point;
    flowing.waterFlow = 0.001f; // any flow reaches a riverFlowHigh of 0
    expectPixel(Colours(flowing, nullptr, scales).ground(), {0, 128, 0}, "flow over a zero threshold");
}

TEST(Panels, LargestRainfallFallsBackToTheGrid)
{
    Planet planet;
    ASSERT_EQ(planet.configure(16, 1.0f), ConfigureResult::Ok);
    planet.points[7].rainfall = 0.4f;
    planet.points[9].rainfall = 0.1f;
    PlanetParams params;
    const auto scalesOf
        = [&planet, &params] { return ColourScales::from(*FinishedPlanet::make(planet, params, MapRequest{})); };
    EXPECT_EQ(scalesOf().largestRainfall, 0.4f); // before the rivers stage
    params.rainfall = 0.8f;
    EXPECT_EQ(scalesOf().largestRainfall, 0.8f); // recorded by the rivers stage

    params.rainfall = 0.0f;
    const ColourScales scales = scalesOf();
    SurfacePoint p = land(20.0f);
    p.rainfall = 0.2f; // half the grid's largest
    expectPixel(Colours(p, nullptr, scales).maps.rainfall.getPixel(0, 0), {25, 127, 63}, "rain against the grid");
}

} // namespace
