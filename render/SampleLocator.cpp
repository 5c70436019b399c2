// Exact location: central projection onto the icosahedron's faces.
//
// The grid places slot (x, y) of a diamond at the normalised barycentric
// combination of its face's corners, so the inverse is a projection from the
// sphere's centre: the direction meets the plane of the right face at a point
// whose coefficients (a, b) along the face's two edges from corner 3 are the
// diamond coordinates. A diamond is two faces, not one plane, so each face is
// tried on its own:
//   first  corners 3, 0, 1 (v >= u), edges e1 = c1 - c3, e2 = c0 - c3,
//          (u, v) = (a, a + b);
//   second corners 3, 1, 2 (u >= v), edges e1 = c2 - c3, e2 = c1 - c3,
//          (u, v) = (a + b, b).
// The search starts at the estimate's diamond, takes the first face that
// holds the point (on its border included), and otherwise keeps the face the
// point lies nearest outside of (by how far a, b and a + b overshoot), its
// coefficients pulled back onto the face. Example: the centre of diamond 0's
// first face projects to a = b = 1/3, i.e. (u, v) = (1/3, 2/3).
#include "SampleLocator.h"
#include "MapRenderer.h"

namespace {

// Clamped candidates are pulled this far inside the face's long edge.
constexpr double EdgeMargin = 0.001;

} // namespace

SampleLocator::SampleLocator(const Planet& p)
    : planet(p)
{
    for (int d = 0; d < 10; ++d) {
        Vec3 c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = planet.vertices[planet.diamondCorners[d][k]];
        for (int half = 0; half < 2; ++half) {
            Face& face = faces[d][half];
            face.upperHalf = half == 0;
            const Vec3 e1 = face.upperHalf ? c[1] - c[3] : c[2] - c[3];
            const Vec3 e2 = face.upperHalf ? c[0] - c[3] : c[1] - c[3];
            face.plane = face.upperHalf ? Plane::through(c[3], c[0], c[1]) : Plane::through(c[3], c[1], c[2]);
            face.corner3 = c[3];
            const Vec3 n = e1.cross(e2);
            face.reciprocal1 = e2.cross(n).normalised();
            face.reciprocal2 = n.cross(e1).normalised();
            face.e1DotR1 = e1.dot(face.reciprocal1);
            face.e2DotR2 = e2.dot(face.reciprocal2);
        }
    }
}

GridSample SampleLocator::locate(const Vec3& direction, float latFraction, float lonFraction) const
{
    const GridSample estimate = planet.estimateSample(latFraction, lonFraction);
    GridSample result = estimate;
    double best = 1000.0;
    const int start = estimate.diamond;
    int d = start;
    do {
        for (const Face& face : faces[d]) {
            if (face.plane.normal.dot(direction) <= 0.0)
                continue;
            Vec3 hit;
            if (!face.plane.intersectRay(Vec3{}, direction, hit))
                continue;
            const Vec3 relative = hit - face.corner3;
            double a = relative.dot(face.reciprocal1) / face.e1DotR1;
            double b = relative.dot(face.reciprocal2) / face.e2DotR2;
            const double outside = (a < 0.0 ? -a : 0.0) + (b < 0.0 ? -b : 0.0) + (a + b > 1.0 ? a + b - 1.0 : 0.0);
            if (outside == 0.0) {
                best = 0.0;
            } else if (outside < best) {
                best = outside;
                a = a > 0.0 ? a : 0.0;
                b = b > 0.0 ? b : 0.0;
                if (a + b + EdgeMargin > 1.0) {
                    const double sum = a + b + EdgeMargin;
                    a /= sum;
                    b /= sum;
                }
            } else {
                continue;
            }
            const double u = face.upperHalf ? a : a + b;
            const double v = face.upperHalf ? a + b : b;
            result = GridSample::fromDiamondCoords(d, u, v, planet.lastIndex);
            if (best == 0.0)
                return result;
        }
        d = (d + 1) % 10;
    } while (d != start);
    return result;
}

GridSample MapRenderer::locateSample(const Planet& planet, const Vec3& direction, float latFraction, float lonFraction)
{
    return SampleLocator(planet).locate(direction, latFraction, lonFraction);
}
