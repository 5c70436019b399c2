// From map coordinates to the grid, and from grid samples back to values.
//
// A map point (latFraction v, lonFraction u) is a direction on the unit
// sphere. Locating it exactly takes ray-triangle tests (the renderer does
// that); here is the closed-form estimate that picks the starting diamond, and
// the interpolation that turns a located sample into a surface record.
//
// The estimate treats the sphere as three bands of equal height in latitude
// fraction. With t = 3v:
//   t < 1       southern band: diamonds 5..9, turned a tenth of a turn east;
//   1 <= t < 2  middle band: northern and southern diamonds interlock as
//               zig-zag triangles, each tenth of the longitude one triangle;
//   t >= 2      northern band: diamonds 0..4.
// Worked example: u = 0.1, v = 5/6 gives t = 2.5, l = 0.5, diamond 0,
// f = 0.5, m = 0.5, (U, V) = (0.25, 0.75): halfway from the diamond's middle
// to its north-pole corner (0, 1).
//
// Interpolation splits each grid cell along the diagonal (x, y)-(x+1, y+1)
// and weights the three corners of the triangle holding (fx, fy)
// barycentrically; the fourth corner gets weight 0 and is never read, so a
// sample on a diamond's last row or column stays inside the diamond.
#include <cmath>

#include "Planet.h"

namespace {

// Map fractions repeat every whole turn. The renderer only passes values in
// [-1, 2]; anything else is brought near the range first so the stepping
// below ends, and a value that is not a number at all counts as 0.
float wrapFraction(float f)
{
    if (!std::isfinite(f))
        return 0.0f;
    if (std::fabs(f) > 4.0f)
        f -= std::floor(f);
    while (f < 0.0f)
        f += 1.0f;
    while (f > 1.0f)
        f -= 1.0f;
    return f;
}

// Truncates lastIndex * c into a slot 0..lastIndex and the fraction beyond
// it (exact in double for a float c: a float times an int below 2^29).
// Coordinates outside [0, 1] are pinned to the diamond so the slot is always
// valid.
void splitCoordinate(double c, int lastIndex, int& slot, float& fraction)
{
    double position = static_cast<double>(lastIndex) * c;
    if (!(position > 0.0))
        position = 0.0;
    if (position > lastIndex)
        position = lastIndex;
    slot = static_cast<int>(position);
    fraction = static_cast<float>(position - slot);
}

} // namespace

GridSample GridSample::fromDiamondCoords(int diamond, double u, double v, int lastIndex)
{
    GridSample sample;
    sample.diamond = diamond;
    splitCoordinate(u, lastIndex, sample.x, sample.fx);
    splitCoordinate(v, lastIndex, sample.y, sample.fy);
    return sample;
}

Vec3 Planet::directionAt(double latFraction, double lonFraction)
{
    const double latitude = (latFraction - 0.5) * Pi;
    const double longitude = lonFraction * 2.0 * Pi;
    return {std::cos(longitude) * std::cos(latitude), std::sin(longitude) * std::cos(latitude), std::sin(latitude)};
}

GridSample Planet::estimateSample(float latFraction, float lonFraction) const
{
    const float u = wrapFraction(lonFraction);
    const float v = wrapFraction(latFraction);
    const float t = 3.0f * v;
    int diamond = 0;
    float U = 0.0f;
    float V = 0.0f;
    if (t < 1.0f) {
        float s = u - 0.1f;
        if (s < 0.0f)
            s += 1.0f;
        const float l = 5.0f * s;
        diamond = 5 + static_cast<int>(l) % 5;
        const float f = l - std::floor(l);
        U = (f - 1.0f) * t + 1.0f;
        V = f * t;
    } else if (t < 2.0f) {
        const float l = 5.0f * u;
        const int d = static_cast<int>(l) % 5;
        const float m = t - 1.0f;
        const float g = 2.0f * (l - std::floor(l));
        if (g < 1.0f) {
            if (m + g < 1.0f) {
                diamond = 5 + (d + 4) % 5;
                V = (m + g + 1.0f) * 0.5f;
                U = g - V + 1.0f;
            } else {
                diamond = d;
                V = (m + g - 1.0f) * 0.5f;
                U = g - V;
            }
        } else {
            V = (m + g - 1.0f) * 0.5f;
            if (g - m > 1.0f) {
                diamond = 5 + d % 5;
                U = g - V - 1.0f;
            } else {
                diamond = d;
                U = g - V;
            }
        }
    } else {
        const float l = 5.0f * u;
        diamond = static_cast<int>(l) % 5;
        const float m = t - 2.0f;
        const float f = l - std::floor(l);
        U = f + (0.0f - f) * m;
        V = f + (1.0f - f) * m;
    }
    return GridSample::fromDiamondCoords(diamond, U, V, lastIndex);
}

void cornerWeights(float fx, float fy, float out[4])
{
    if (fx >= fy) {
        out[0] = 0.0f;
        out[1] = fx - fy;
        out[2] = fy;
        out[3] = 1.0f - fx;
    } else {
        out[0] = fy - fx;
        out[1] = 0.0f;
        out[2] = fx;
        out[3] = 1.0f - fy;
    }
}

SurfacePoint Planet::interpolate(const GridSample& s) const
{
    float weight[4];
    cornerWeights(s.fx, s.fy, weight);
    // Same order as the weights: (x, y+1), (x+1, y), (x+1, y+1), (x, y).
    const int cornerX[4] = {s.x, s.x + 1, s.x + 1, s.x};
    const int cornerY[4] = {s.y + 1, s.y, s.y + 1, s.y};

    // A fresh record with the nine sums at 0. Copying a ready-made one is
    // cheaper than building the whole record again for every sample.
    static const SurfacePoint Fresh = [] {
        SurfacePoint p;
        p.soil = 0.0f;
        return p;
    }();
    SurfacePoint result = Fresh;
    for (int k = 0; k < 4; ++k) {
        if (weight[k] == 0.0f)
            continue;
        const float w = weight[k];
        addWeightedValues(result, w, pointAt(s.diamond, cornerX[k], cornerY[k]));
    }
    return result;
}
