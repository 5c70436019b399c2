// River drawing: each segment of the river list is a straight line from a
// river point to its lowest neighbour, blended over the picture.
//
// Ends are placed at (round(W lon), round(H lat)), rounding half away from
// zero; a north-pole end lands on row H, just above the picture, and is
// dropped pixel by pixel like anything else outside. Lines longer than half
// the map wrap: on a 512-wide map a segment from x = 2 to x = 509 is drawn as
// 2 -> -3 and 514 -> 509, i.e. pixels 2, 1, 0 and 511, 510, 509.
// A line of m + 1 steps (m the longer side) moves t from 0 by 1/m per step;
// each pixel takes the colour at t and the opacity at 1 - t (the opacities
// run opposite to the colours), times the mask, and is blended in place.
#include <cmath>

#include "RiverDrawing.h"

const Pixel RiverColour(0.2f, 0.2f, 0.8f);

namespace {

// Rounds half away from zero; the product is exact in double.
int roundHalfAway(double value)
{
    return static_cast<int>(value < 0.0 ? value - 0.5 : value + 0.5);
}

// River ends come from the grid, so their fractions lie in 0..1; an end
// outside a generous range (or not a number) cannot be placed and its segment
// is left out rather than converted into an undefined pixel position.
bool placeable(const RiverVertex& v)
{
    return v.lonFraction >= -1.0f && v.lonFraction <= 2.0f && v.latFraction >= -1.0f && v.latFraction <= 2.0f;
}

} // namespace

float flowOpacity(float flow, const PlanetParams& params)
{
    const float low = params.riverFlowLow;
    const float high = params.riverFlowHigh;
    if (high == low)
        return flow >= low ? 1.0f : 0.0f;
    const float q = (flow - low) / (high - low);
    if (!(q > 0.0f))
        return 0.0f;
    return q > 1.0f ? 1.0f : q;
}

Pixel blendPixel(Pixel a, Pixel b, float t)
{
    const auto channel = [t](std::uint8_t from, std::uint8_t to) {
        return truncatedByte(((1.0f - t) * static_cast<float>(from) + t * static_cast<float>(to)) / 255.0f * 255.0f);
    };
    Pixel p;
    p.red = channel(a.red, b.red);
    p.green = channel(a.green, b.green);
    p.blue = channel(a.blue, b.blue);
    return p;
}

void drawBlendedLine(Image& image, int x0, int y0, int x1, int y1, Pixel colour0, Pixel colour1, float opacity0,
    float opacity1, const Image* mask)
{
    const auto inside = [&image](int x, int y) { return x >= 0 && y >= 0 && x < image.width && y < image.height; };
    if (x0 == x1 && y0 == y1) {
        if (inside(x0, y0)) {
            Pixel& old = *image.pixelAt(x0, y0);
            old = blendPixel(old, blendPixel(colour0, colour1, 0.5f), (opacity0 + opacity1) * 0.5f);
        }
        return;
    }
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int m = std::abs(dx) >= std::abs(dy) ? std::abs(dx) : std::abs(dy);
    const float step = 1.0f / static_cast<float>(m);
    float t = 0.0f;
    for (int i = 0; i <= m; ++i, t += step) {
        const int x = x0 + roundHalfAway(static_cast<double>(dx) * t);
        const int y = y0 + roundHalfAway(static_cast<double>(dy) * t);
        if (!inside(x, y))
            continue;
        // Mixed in double: in single precision (1 - t) * c + t * c can come
        // out just below c, and equal end colours must give that colour.
        const auto mix = [t](std::uint8_t from, std::uint8_t to) {
            const double s = t;
            return (1.0 - s) * static_cast<double>(from) + s * static_cast<double>(to);
        };
        Pixel colour;
        colour.red = truncatedByte(mix(colour0.red, colour1.red));
        colour.green = truncatedByte(mix(colour0.green, colour1.green));
        colour.blue = truncatedByte(mix(colour0.blue, colour1.blue));
        float opacity = opacity1 + (opacity0 - opacity1) * t;
        if (mask)
            opacity = opacity * static_cast<float>(mask->pixelAt(x, y)->red) / 255.0f;
        Pixel& old = *image.pixelAt(x, y);
        const auto over = [opacity](std::uint8_t under, std::uint8_t top) {
            return truncatedByte((1.0f - opacity) * static_cast<float>(under) + opacity * static_cast<float>(top));
        };
        old.red = over(old.red, colour.red);
        old.green = over(old.green, colour.green);
        old.blue = over(old.blue, colour.blue);
    }
}

void drawWrappedLine(Image& image, int x0, int y0, int x1, int y1, Pixel colour0, Pixel colour1, float opacity0,
    float opacity1, const Image* mask)
{
    const int w = image.width;
    const int h = image.height;
    if (w <= 0 || h <= 0)
        return;
    for (;;) {
        if (std::abs(x0 - x1) > w / 2) {
            if (x0 <= x1) {
                drawWrappedLine(image, x0, y0, x1 - w, y1, colour0, colour1, opacity0, opacity1, mask);
                x0 += w;
            } else {
                drawWrappedLine(image, x0, y0, x1 + w, y1, colour0, colour1, opacity0, opacity1, mask);
                x0 -= w;
            }
        } else if (std::abs(y0 - y1) > h / 2) {
            if (y0 <= y1) {
                drawWrappedLine(image, x0, y0, x1, y1 - h, colour0, colour1, opacity0, opacity1, mask);
                y0 += h;
            } else {
                drawWrappedLine(image, x0, y0, x1, y1 + h, colour0, colour1, opacity0, opacity1, mask);
                y0 -= h;
            }
        } else {
            drawBlendedLine(image, x0, y0, x1, y1, colour0, colour1, opacity0, opacity1, mask);
            return;
        }
    }
}

void drawRivers(const PlanetParams& params, Image& ground, Image& soil, const Image& mask, ProgressCallback progress)
{
    const int w = ground.width;
    const int h = ground.height;
    const int count = params.riverList.count;
    for (int k = 0; k + 1 < count; k += 2) {
        if (progress)
            progress(static_cast<float>(k) / static_cast<float>(count), RiversMessage);
        const RiverVertex& a = params.riverList[k];
        const RiverVertex& b = params.riverList[k + 1];
        if (w <= 0 || h <= 0 || !placeable(a) || !placeable(b))
            continue;
        const int x0 = roundHalfAway(static_cast<double>(w) * a.lonFraction);
        const int y0 = roundHalfAway(static_cast<double>(h) * a.latFraction);
        const int x1 = roundHalfAway(static_cast<double>(w) * b.lonFraction);
        const int y1 = roundHalfAway(static_cast<double>(h) * b.latFraction);
        const float opacityA = flowOpacity(a.flow, params);
        const float opacityB = flowOpacity(b.flow, params);
        drawWrappedLine(ground, x0, y0, x1, y1, RiverColour, RiverColour, opacityA, opacityB, &mask);
        drawWrappedLine(soil, x0, y0, x1, y1, RiverColour, RiverColour, opacityA, opacityB, &mask);
    }
    if (progress)
        progress(1.0f, RiversMessage);
}
