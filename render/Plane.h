#pragma once
// A plane in space, normal . p + offset = 0, for central projection onto the
// faces of the icosahedron.
#include "Vec3.h"

struct Plane {
    Vec3 normal;         // unit length
    double offset = 0.0; // -(normal . any point of the plane)

    // Through three points; with the corner orders the locator uses the
    // normal points away from the sphere's centre.
    static Plane through(const Vec3& p0, const Vec3& p1, const Vec3& p2)
    {
        Plane plane;
        plane.normal = (p2 - p0).cross(p1 - p0).normalised();
        plane.offset = -plane.normal.dot(p0);
        return plane;
    }

    // Where the line through origin and through (origin + (direction -
    // origin)) meets the plane: h and g are the signed distances of the two
    // points; no hit when they are equal (the line runs parallel).
    bool intersectRay(const Vec3& origin, const Vec3& direction, Vec3& hit) const
    {
        const double h = normal.dot(origin) + offset;
        const double g = normal.dot(direction) + offset;
        if (h == g)
            return false;
        hit = origin + (direction - origin) * (-h / (g - h));
        return true;
    }
};
