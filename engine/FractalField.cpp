// Placeholder until the fractal pass lands.
#include "Planet.h"

bool Planet::buildFractalField(FractalField, const PlanetParams&, SurfacePoint[12]) { return true; }
bool Planet::randomizeVertices(FractalField, SurfacePoint*, int, const PlanetParams&) { return true; }
bool Planet::displaceMidpoint(FractalField, SurfacePoint&, const SurfacePoint&, const SurfacePoint&, float,
                              const PlanetParams&)
{
    return true;
}
bool Planet::subdivideSquare(FractalField, int, unsigned, const PlanetParams&, SquareRegion, float) { return true; }
bool Planet::subdivideDiamond(FractalField, int, unsigned, const PlanetParams&) { return true; }
