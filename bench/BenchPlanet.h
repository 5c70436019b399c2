#pragma once
// The benchmarks' planet: N = 257, every record filled from its position
// (no generation, no rivers), so drawing and writing are timed alone; they
// draw and write its finished copy, as a run does.
#include <cmath>
#include <memory>

#include "FinishedPlanet.h"
#include "Planet.h"

struct BenchPlanet {
    Planet planet;
    PlanetParams params;
    std::shared_ptr<const FinishedPlanet> finished;

    BenchPlanet()
    {
        planet.configure(1024, 1.0f); // N = 257
        for (int i = 0; i < planet.recordCount(); ++i) {
            const Vec3 p = planet.positionOf(GridSample::from(planet.coordOf(i)));
            SurfacePoint& s = planet.points[i];
            s.elevation = static_cast<float>(0.5 + 0.3 * p.x * p.y + 0.2 * std::sin(9.0 * p.z));
            s.temperature = static_cast<float>(55.0 * (1.0 - std::fabs(p.z)) - 20.0);
            s.moisture = static_cast<float>(0.5 + 0.5 * p.x);
            s.rainfall = static_cast<float>(0.2 + 0.2 * p.y);
            s.waterFlow = static_cast<float>(0.005 * (1.0 + p.z));
            s.waterDepth = s.elevation < 0.45f ? 0.1f : 0.0f;
        }
        params.elevationHigh = 1.0f;
        params.seaLevel = 0.45f;
        params.temperatureLow = -20.0f;
        params.temperatureHigh = 35.0f;
        params.rainfall = 0.4f;
        finished = FinishedPlanet::make(planet, params, MapRequest{});
    }
};

inline const BenchPlanet& benchPlanet()
{
    static const BenchPlanet planet;
    return planet;
}
