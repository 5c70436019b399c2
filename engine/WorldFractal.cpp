// The fractal pass of the world variant: the midpoint displacement of the other variants
// with draws that depend on where a point is, not on when it is made.
//
// The subdivision, the order of the diamonds, the shared edges and the
// displacement rule are those of FractalField.cpp: a square of size s at
// level L (s = (N - 1) / 2^L) makes its side midpoints and centre from the
// ends of each side or diagonal, displaced by a signed value times
// min(shareCap, 2^-L) (times the clamped roughness for the elevation, times
// 10 for the temperature offset). Only the source of the signed value
// differs: it is the counter-based value (CounterRandom.h) of the seed, the
// field, the diamond that makes the point, the level and the point's
// coordinates divided by the level's half step h = s / 2.
//
// Why that makes a world of every size: on a grid of 2N - 1 the slot
// (2x, 2y) is the sphere point of slot (x, y) of the grid of N, made at the
// same level by the same diamond from the ends (2a, 2b) that correspond to
// the ends (a, b), with the same amplitude and the same draw (both halve the
// coordinates by the level's half step, which doubles too). By induction
// over the levels every shared point holds the same bits; the finer grid's
// extra points come from one more level. Worked example, N = 5 and N = 9:
// the centre (2, 2) of level 0 has h = 2 on the first grid and h = 4 on the
// second, lattice (1, 1) on both; (1, 1) of N = 5 is level 1, h = 1, lattice
// (1, 1), the slot (2, 2) of level 1 on N = 9 with h = 2, lattice (1, 1).
#include <cstdint>

#include "CounterRandom.h"
#include "DiamondPlans.h"
#include "WorldStages.h"

namespace {

using namespace counter_random;

float clampTo(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// As in the other variants' pass: every later sum of a few elevations stays finite.
constexpr float LargestElevation = 1e37f;

class WorldPass {
public:
    WorldPass(Planet& target, FractalField made, const PlanetParams& settings)
        : planet(target)
        , field(made)
        , params(settings)
        , key(streamKey(settings.seed, static_cast<int>(made)))
    {
    }

    void vertices()
    {
        const int L = planet.lastIndex;
        const int cornerX[4] = {0, L, L, 0};
        const int cornerY[4] = {L, L, 0, 0};
        for (int d = 0; d < 10; ++d)
            for (int c = 0; c < 4; ++c) {
                const int vertex = planet.diamondCorners[d][c];
                const float u1 = unitOf(valueOf(key, pointCounter(10 + vertex, 63, 0, 0)));
                const float u2 = unitOf(valueOf(key, pointCounter(10 + vertex, 63, 1, 0)));
                const float u3 = unitOf(valueOf(key, pointCounter(10 + vertex, 63, 2, 0)));
                const float b = (u3 + u1 + u2 - 1.5f) / 1.5f;
                SurfacePoint& p = planet.pointAt(d, cornerX[c], cornerY[c]);
                switch (field) {
                case FractalField::Roughness:
                    p.roughness = 0.5f + 0.3f * b;
                    break;
                case FractalField::Elevation:
                    p.elevation = clampTo(params.baseElevation + params.ratio * b, -LargestElevation, LargestElevation);
                    break;
                case FractalField::TemperatureOffset:
                    p.temperature = 10.0f * b;
                    break;
                }
            }
    }

    void diamond(int d, unsigned flags) { square(d, flags, 0, 0, planet.lastIndex, 0, 1.0f); }

private:
    void displace(int d, int level, int half, int tx, int ty, int ax, int ay, int bx, int by, float amplitude)
    {
        SurfacePoint& target = planet.pointAt(d, tx, ty);
        const SurfacePoint& endA = planet.pointAt(d, ax, ay);
        const SurfacePoint& endB = planet.pointAt(d, bx, by);
        const float a = params.shareCap < amplitude ? params.shareCap : amplitude;
        const float s = signedOf(valueOf(
            key, pointCounter(d, level, static_cast<std::uint32_t>(tx / half), static_cast<std::uint32_t>(ty / half))));
        switch (field) {
        case FractalField::Roughness:
            target.roughness = clampTo((endA.roughness + endB.roughness) * 0.5f + s * a, 0.0f, 1.0f);
            break;
        case FractalField::Elevation: {
            const float k = clampTo(target.roughness, 0.2f, 0.8f);
            target.elevation = clampTo((endA.elevation + endB.elevation) * 0.5f + s * a * params.interiorSpread * k,
                -LargestElevation, LargestElevation);
            break;
        }
        case FractalField::TemperatureOffset:
            target.temperature = (endA.temperature + endB.temperature) * 0.5f + s * a * 10.0f;
            break;
        }
    }

    void square(int d, unsigned flags, int x0, int y0, int size, int level, float amplitude)
    {
        const int h = size / 2;
        const int xm = x0 + h;
        const int ym = y0 + h;
        const int x1 = x0 + size;
        const int y1 = y0 + size;
        if (flags & EdgeYMax)
            displace(d, level, h, xm, y1, x0, y1, x1, y1, amplitude);
        if (flags & EdgeXMax)
            displace(d, level, h, x1, ym, x1, y1, x1, y0, amplitude);
        if (flags & EdgeYMin)
            displace(d, level, h, xm, y0, x0, y0, x1, y0, amplitude);
        if (flags & EdgeXMin)
            displace(d, level, h, x0, ym, x0, y0, x0, y1, amplitude);
        displace(d, level, h, xm, ym, x0, y0, x1, y1, amplitude);
        if (h < 2)
            return;
        const float next = amplitude * 0.5f;
        square(d, (flags & (EdgeYMin | EdgeXMin)) | EdgeYMax | EdgeXMax, x0, y0, h, level + 1, next);
        square(d, (flags & (EdgeXMax | EdgeYMin)) | EdgeYMax, xm, y0, h, level + 1, next);
        square(d, (flags & (EdgeYMax | EdgeXMin)) | EdgeXMax, x0, ym, h, level + 1, next);
        square(d, flags & (EdgeYMax | EdgeXMax), xm, ym, h, level + 1, next);
    }

    Planet& planet;
    FractalField field;
    const PlanetParams& params;
    std::uint64_t key;
};

} // namespace

bool buildWorldField(Planet& planet, FractalField field, const PlanetParams& params)
{
    if (!planet.points || static_cast<int>(field) < 0 || static_cast<int>(field) > 2)
        return false;
    WorldPass pass(planet, field, params);
    pass.vertices();
    for (int d = 0; d < 10; ++d) {
        pass.diamond(d, DiamondPlans[d].edgeFlags);
        for (int e = 0; e < DiamondPlans[d].edgeCount; ++e)
            planet.propagateEdge(d, DiamondPlans[d].edgeNumbers[e]);
    }
    return true;
}
