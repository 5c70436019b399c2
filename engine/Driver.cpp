// The generation driver: four stages, a fractal pass after each of the first
// three, and the progress reports a front end shows.
//
// Each stage reports before its work, so the message a user sees names the
// work in progress: "Creating roughness" is the last report of stage 0 and the
// roughness pass runs right after it.
#include <new>

#include "LargeBlock.h"
#include "Planet.h"
#include "Stages.h"

namespace {
// One text object per stage: front ends may compare messages by identity.
constexpr const char* MsgNeighbours = "Prestoring neighbors and move fractions";
constexpr const char* MsgRoughness = "Creating roughness";
constexpr const char* MsgElevation = "Creating terrain elevations";
constexpr const char* MsgSeaLevel = "Calibrating sea level";
constexpr const char* MsgTemperatures = "Tweaking temperatures";
constexpr const char* MsgIterationSetUp = "Setting up iterations";
constexpr const char* MsgIterating = "Iterating";
constexpr const char* MsgRivers = "Making rivers";
constexpr const char* MsgDone = "Done generating planet";
} // namespace

bool Planet::generate(PlanetParams& params, ProgressCallback progress)
{
    progressCallback = progress;
    stageOutOfMemory = false;
    if (!points)
        return false;
    // A stage's tables go back as the next one builds its own.
    const LargeBlockReuse reuse;
    SurfacePoint vertexScratch[12];
    for (int stage = 0;; ++stage) {
        if (!runStage(stage, params))
            return !stageOutOfMemory;
        if (stage > 2)
            return true; // no fractal field beyond the temperature offset
        if (!buildFractalField(static_cast<FractalField>(stage), params, vertexScratch))
            return false;
    }
}

bool Planet::runStage(int stageIndex, PlanetParams& params)
{
    // No later stage and no frame may see the unfinished planet.
    try {
        return runStageWork(stageIndex, params);
    } catch (const std::bad_alloc&) {
        stageOutOfMemory = true;
        return false;
    }
}

bool Planet::runStageWork(int stageIndex, PlanetParams& params)
{
    switch (stageIndex) {
    case 0:
        report(0.0f, MsgNeighbours);
        prestoreNeighbours(*this);
        report(0.01f, MsgRoughness);
        return true;
    case 1:
        report(0.02f, MsgElevation);
        return true;
    case 2:
        report(0.04f, MsgSeaLevel);
        calibrateSeaLevel(*this, params);
        report(0.05f, MsgTemperatures);
        return true;
    case 3: {
        computeTemperatures(*this, params);
        report(0.07f, MsgIterationSetUp);
        const float erosionScale = setUpIterations(*this, params);
        const bool frames = params.variant == EngineVariant::Console && params.frameCallback;
        // A frame draws the records, so they take the last turn's results
        // before it; without frames they take them once, after the last turn.
        for (int turn = 0; turn < params.turns; ++turn) {
            if (frames) {
                if (turn > 0)
                    writeClimateBack(*this);
                params.frameCallback(turn, params.frameContext);
            }
            report(static_cast<float>(turn) / static_cast<float>(params.turns) * 0.9f + 0.08f, MsgIterating);
            runClimateTurnInTables(*this, params, turn, erosionScale);
        }
        if (params.turns > 0)
            writeClimateBack(*this);
        releaseClimateTables(*this);
        report(0.98f, MsgRivers);
        makeRivers(*this, params);
        // The walk's tables are rebuilt by any later sweep that needs them;
        // the maps drawn now have their room instead.
        gridTables.reset();
        report(1.0f, MsgDone);
        return false;
    }
    default:
        return false;
    }
}
