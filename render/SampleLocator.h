#pragma once
// Exact location of a sphere direction on the grid.
#include "Plane.h"
#include "Planet.h"

class SampleLocator {
public:
    // Builds the planes and edge bases of the twenty faces once.
    explicit SampleLocator(const Planet& planet);

    // The grid sample that the direction points at; (latFraction,
    // lonFraction) are the map coordinates of the same point and choose the
    // diamond tried first.
    GridSample locate(const Vec3& direction, float latFraction, float lonFraction) const;

private:
    // One face of a diamond: P - corner3 = a e1 + b e2 + c (e1 x e2), with the
    // coefficients read through reciprocal vectors.
    struct Face {
        Plane plane;
        Vec3 corner3;
        Vec3 reciprocal1; // unit(e2 x n); a = (P - corner3) . r1 / (e1 . r1)
        Vec3 reciprocal2; // unit(n x e1); b = (P - corner3) . r2 / (e2 . r2)
        double e1DotR1 = 0.0;
        double e2DotR2 = 0.0;
        bool upperHalf = false; // corners 3, 0, 1 (v >= u) rather than 3, 1, 2
    };

    const Planet& planet;
    Face faces[10][2];
};
