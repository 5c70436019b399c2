// Placeholder until the map sampling lands.
#include "Planet.h"

GridSample GridSample::fromDiamondCoords(int diamond, float, float, int) { return {diamond, 0, 0, 0.0f, 0.0f}; }
Vec3 Planet::directionAt(double, double) { return {0.0, 0.0, 1.0}; }
GridSample Planet::estimateSample(float, float) const { return {}; }
SurfacePoint Planet::interpolate(const GridSample&) const { return {}; }
void cornerWeights(float, float, float out[4])
{
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
}
