// From grid positions to the sphere and to map coordinates.
//
// A grid position (x + fx, y + fy) becomes diamond coordinates (a, b) in
// [0, 1]^2; the diagonal a = b splits the diamond into the triangle of
// corners 3, 2, 1 (a >= b) and that of corners 3, 0, 1 (a < b). The point is
// the barycentric combination of its triangle's three corners on the flat
// icosahedron face, pushed out radially onto the unit sphere.
#include <cmath>

#include "Planet.h"

namespace {
// The pole tests and 1/pi are single-precision constants.
constexpr float PoleZ = 0.99999f;
constexpr float InversePi = static_cast<float>(1.0 / Pi);
} // namespace

Vec3 Planet::positionOf(const GridSample& s) const
{
    const float a = (static_cast<float>(s.x) + s.fx) * gridStep;
    const float b = (static_cast<float>(s.y) + s.fy) * gridStep;
    float w[4];
    if (a >= b) {
        w[0] = 0.0f;
        w[1] = b;
        w[2] = a - b;
        w[3] = 1.0f - a;
    } else {
        w[0] = b - a;
        w[1] = a;
        w[2] = 0.0f;
        w[3] = 1.0f - b;
    }
    const int* corner = diamondCorners[s.diamond];
    const Vec3 p = vertices[corner[0]] * w[0] + vertices[corner[1]] * w[1] + vertices[corner[2]] * w[2]
        + vertices[corner[3]] * w[3];
    return p.normalised();
}

LatLon Planet::latLonOf(const GridSample& s) const
{
    const Vec3 p = positionOf(s);
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    const float z = static_cast<float>(p.z);
    if (z > PoleZ)
        return {1.0f, 0.0f};
    if (z < -PoleZ)
        return {0.0f, 0.0f};
    LatLon result;
    result.latFraction = static_cast<float>(std::asin(static_cast<double>(z)) * InversePi + 0.5);
    float lon = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 0.5 * InversePi);
    while (lon < 0.0f)
        lon += 1.0f;
    while (lon > 1.0f)
        lon -= 1.0f;
    result.lonFraction = lon;
    return result;
}
