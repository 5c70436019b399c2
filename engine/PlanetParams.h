#pragma once
// The settings a front end hands to the engine and the statistics it reads
// back. A fresh record holds the engine's defaults.
#include <cstdint>
#include <functional>

#include "GrowList.h"
#include "SurfacePoint.h"

// (fraction of the whole generation 0..1, stage message). The engine passes the
// same text object for every call of one stage. Called on the thread that
// generates; it may carry any context of its caller.
using ProgressCallback = std::function<void(float fraction, const char* message)>;
// (climate turn about to run, context); the result is ignored.
using FrameCallback = int (*)(int turn, void* context);

// The console program and the desktop program run slightly different
// engines; geoweave has a third of its own. One library serves all three
// and each planet says which it is.
enum class EngineVariant {
    Console, // heights include soil; erosion scale 2; soil moves between points
    Desktop, // heights leave soil out; erosion scale 0.002; soil changes at P only
    World    // draws keyed by place, weather on a fixed grid, filled depressions (WorldStages.h)
};

// The variant's name on the command line and in planet.json.
inline const char* variantName(EngineVariant variant)
{
    switch (variant) {
    case EngineVariant::Desktop:
        return "desktop";
    case EngineVariant::World:
        return "world";
    case EngineVariant::Console:
        break;
    }
    return "console";
}

// One end of a river segment, in map coordinates.
struct RiverVertex {
    float lonFraction = 0.0f; // 0..1 eastward from longitude 0
    float latFraction = 0.0f; // 0 at the south pole, 1 at the north pole
    float flow = 0.0f;        // the point's waterFlow
};

struct PlanetParams {
    float baseElevation = 0.5f;  // centre of the random vertex elevations
    float ratio = 0.2f;          // spread of the vertex elevations around the base
    float interiorSpread = 1.0f; // multiplier of the interior displacement
    float seaFraction = 0.75f;   // fraction of the surface below sea level
    float riverFraction = 0.05f; // fraction of the land points with rivers
    float shareCap = 0.2f;       // cap of the displacement amplitude, > 0
    int turns = 10;              // climate iterations
    float moisturePool = 0.0f;   // global moisture balance of the turns
    float moistureDraw = 0.01f;  // most a point draws from the pool per turn

    // Outputs.
    float elevationLow = 0.0f;
    float elevationHigh = 0.0f;
    float seaLevel = 0.0f;
    float waterFlowing = 0.0f;    // largest waterFlow of any point
    float rainfall = 0.0f;        // largest rainfall of any point
    float temperatureLow = 0.0f;  // degrees
    float temperatureHigh = 0.0f; // degrees
    float tileElevDiff = 0.0f;    // largest elevation step between grid neighbours
    // This planet's river flow thresholds, set by the rivers stage; until
    // then the engine's starting values (what frames drawn before the rivers
    // see). They belong to this planet alone, so a later planet cannot
    // change how this one is drawn.
    float riverFlowLow = 30.0f * WaterUnit;   // a river point's flow must exceed this
    float riverFlowHigh = 100.0f * WaterUnit; // rivers are fully opaque from this flow

    FrameCallback frameCallback = nullptr; // never called for the desktop variant
    void* frameContext = nullptr;

    GrowList<int> iterationList;     // record numbers, highest elevation first
    GrowList<RiverVertex> riverList; // two entries per segment

    EngineVariant variant = EngineVariant::Console;
    // The world variant keys its counter-based draws by this seed; the other
    // two draw from the process-wide random source the front end seeded.
    std::uint32_t seed = 1;
    // World variant: the height of the highest peak above sea level, metres.
    float reliefMetres = 8000.0f;
};

// World variant: an elevation in metres above sea level, one linear scale
// that puts the highest elevation at reliefMetres and the sea level at 0,
// so the deepest sea lies as far below in proportion. 0 on a planet with no
// land above the sea.
inline float elevationMetres(float elevation, const PlanetParams& params)
{
    const float span = params.elevationHigh - params.seaLevel;
    if (!(span > 0.0f))
        return 0.0f;
    return (elevation - params.seaLevel) * (params.reliefMetres / span);
}
