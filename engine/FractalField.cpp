// The fractal pass: roughness, elevation or temperature offset for every point.
//
// The twelve icosahedron vertices get a random value around a base. Then each
// diamond is filled by recursive midpoint displacement: a square of the
// diamond gets the midpoints of the sides it is asked to make, and always its
// centre, displaced from the two ends of the side (or of the diagonal, which
// is an edge of the triangular grid) by a signed draw times the level
// amplitude, capped by shareCap. The amplitude halves with every level.
// Worked example, N = 5, whole diamond with all four sides: level 1.0 makes
// (2, 4), (4, 2), (2, 0), (0, 2) and the centre (2, 2); then the quarters at
// level 0.5, depth first: (0, 0, 2) makes (1, 2), (2, 1), (1, 0), (0, 1),
// (1, 1); (2, 0, 2) makes (3, 2), (4, 1), (3, 0), (3, 1); and so on.
//
// The diamonds are filled in the order 0 to 9; each makes only the edges no
// earlier diamond made and copies them at once to the diamonds that share
// them, so later diamonds find their shared edges in place. A pass takes
// three draws per vertex and one per other point: 10 (N-1)^2 + 26 draws.
#include "DiamondPlans.h"
#include "Planet.h"
#include "RandomSource.h"

namespace {

// 2 * unitDraw - 1: one draw, -1..1.
float signedDraw(RandomSource& random)
{
    return 2.0f * random.unitDraw() - 1.0f;
}

float clampTo(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// Elevations are kept within +-1e37 so that every later sum and difference
// of a few of them (water depths, surface heights, the elevation range) stays
// a finite float, even for a vertex spread near the largest float. No sane
// setting comes anywhere near: the limit leaves real planets untouched.
constexpr float LargestElevation = 1e37f;

float limitElevation(float elevation)
{
    return clampTo(elevation, -LargestElevation, LargestElevation);
}

} // namespace

bool Planet::randomizeVertices(FractalField field, SurfacePoint* records, int count, const PlanetParams& params)
{
    if (static_cast<int>(field) > 2 || static_cast<int>(field) < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        const float b = random.spreadDraw();
        switch (field) {
        case FractalField::Roughness:
            records[i].roughness = 0.5f + 0.3f * b;
            break;
        case FractalField::Elevation:
            records[i].elevation = limitElevation(params.baseElevation + params.ratio * b);
            break;
        case FractalField::TemperatureOffset:
            records[i].temperature = 10.0f * b;
            break;
        }
    }
    return true;
}

bool Planet::displaceMidpoint(FractalField field, SurfacePoint& target, const SurfacePoint& endA,
    const SurfacePoint& endB, float levelAmplitude, const PlanetParams& params)
{
    if (static_cast<int>(field) > 2 || static_cast<int>(field) < 0)
        return false;
    const float a = params.shareCap < levelAmplitude ? params.shareCap : levelAmplitude;
    const float s = signedDraw(random);
    switch (field) {
    case FractalField::Roughness:
        target.roughness = clampTo((endA.roughness + endB.roughness) * 0.5f + s * a, 0.0f, 1.0f);
        break;
    case FractalField::Elevation: {
        const float k = clampTo(target.roughness, 0.2f, 0.8f);
        target.elevation = limitElevation((endA.elevation + endB.elevation) * 0.5f + s * a * params.interiorSpread * k);
        break;
    }
    case FractalField::TemperatureOffset:
        target.temperature = (endA.temperature + endB.temperature) * 0.5f + s * a * 10.0f;
        break;
    }
    return true;
}

bool Planet::subdivideSquare(FractalField field, int diamond, unsigned edgeFlags, const PlanetParams& params,
    SquareRegion region, float levelAmplitude)
{
    const int h = region.size / 2;
    const int x0 = region.x;
    const int y0 = region.y;
    const int xm = x0 + h;
    const int ym = y0 + h;
    const int x1 = x0 + region.size;
    const int y1 = y0 + region.size;
    const auto displace = [&](int tx, int ty, int ax, int ay, int bx, int by) {
        return displaceMidpoint(field, pointAt(diamond, tx, ty), pointAt(diamond, ax, ay), pointAt(diamond, bx, by),
            levelAmplitude, params);
    };
    if ((edgeFlags & EdgeYMax) && !displace(xm, y1, x0, y1, x1, y1))
        return false;
    if ((edgeFlags & EdgeXMax) && !displace(x1, ym, x1, y1, x1, y0))
        return false;
    if ((edgeFlags & EdgeYMin) && !displace(xm, y0, x0, y0, x1, y0))
        return false;
    if ((edgeFlags & EdgeXMin) && !displace(x0, ym, x0, y0, x0, y1))
        return false;
    if (!displace(xm, ym, x0, y0, x1, y1))
        return false;
    if (h < 2)
        return true;

    const float next = levelAmplitude * 0.5f;
    return subdivideSquare(
               field, diamond, (edgeFlags & (EdgeYMin | EdgeXMin)) | EdgeYMax | EdgeXMax, params, {x0, y0, h}, next)
        && subdivideSquare(field, diamond, (edgeFlags & (EdgeXMax | EdgeYMin)) | EdgeYMax, params, {xm, y0, h}, next)
        && subdivideSquare(field, diamond, (edgeFlags & (EdgeYMax | EdgeXMin)) | EdgeXMax, params, {x0, ym, h}, next)
        && subdivideSquare(field, diamond, edgeFlags & (EdgeYMax | EdgeXMax), params, {xm, ym, h}, next);
}

bool Planet::subdivideDiamond(FractalField field, int diamond, unsigned edgeFlags, const PlanetParams& params)
{
    return subdivideSquare(field, diamond, edgeFlags, params, {0, 0, gridSize - 1}, 1.0f);
}

bool Planet::buildFractalField(FractalField field, const PlanetParams& params, SurfacePoint vertexScratch[12])
{
    if (!points)
        return false;
    const int L = lastIndex;
    // Corner slots 0..3 of a diamond: (0, L), (L, L), (L, 0), (0, 0).
    const int cornerX[4] = {0, L, L, 0};
    const int cornerY[4] = {L, L, 0, 0};

    for (int d = 0; d < 10; ++d)
        for (int c = 0; c < 4; ++c)
            vertexScratch[diamondCorners[d][c]] = pointAt(d, cornerX[c], cornerY[c]);
    if (!randomizeVertices(field, vertexScratch, 12, params))
        return false;
    for (int d = 0; d < 10; ++d)
        for (int c = 0; c < 4; ++c)
            pointAt(d, cornerX[c], cornerY[c]) = vertexScratch[diamondCorners[d][c]];

    bool allMade = true;
    for (int d = 0; d < 10; ++d) {
        const DiamondPlan& plan = DiamondPlans[d];
        if (allMade)
            allMade = subdivideDiamond(field, d, plan.edgeFlags, params);
        for (int e = 0; e < plan.edgeCount; ++e)
            propagateEdge(d, plan.edgeNumbers[e]);
    }
    return allMade;
}
