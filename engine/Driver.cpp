// The generation driver: four stages, a fractal pass after each of the first
// three, and the progress reports a front end shows.
//
// Each stage reports before its work, so the message a user sees names the
// work in progress: "Creating roughness" is the last report of stage 0 and the
// roughness pass runs right after it.
//
// The driver owns the stages' lookup tables (GridTables.h) for one
// generation: stage 0 builds them from the grid, the turns' tables go back
// after the last turn, and the rest when generate returns, so the maps drawn
// afterwards have the room.
#include <algorithm>
#include <new>

#include "GridTables.h"
#include "LargeBlock.h"
#include "Planet.h"
#include "StageMessages.h"
#include "Stages.h"
#include "WorldStages.h"

namespace {

void report(const Planet& planet, float fraction, const char* message)
{
    if (planet.progressCallback)
        planet.progressCallback(fraction, message);
}

// The stage itself; throws std::bad_alloc when memory runs out.
bool runStageWork(Planet& planet, GridTables& tables, int stageIndex, PlanetParams& params)
{
    switch (stageIndex) {
    case 0:
        report(planet, 0.0f, MsgNeighbours);
        prestoreNeighbours(planet, tables);
        report(planet, 0.01f, MsgRoughness);
        return true;
    case 1:
        report(planet, 0.02f, MsgElevation);
        return true;
    case 2:
        report(planet, 0.04f, MsgSeaLevel);
        calibrateSeaLevel(planet, tables, params);
        report(planet, 0.05f, MsgTemperatures);
        return true;
    case 3: {
        computeTemperatures(planet, tables, params);
        report(planet, 0.07f, MsgIterationSetUp);
        const float erosionScale = setUpIterations(planet, tables, params);
        const bool frames = params.variant == EngineVariant::Console && params.frameCallback;
        // A frame draws the records, so they take the last turn's results
        // before it; without frames they take them once, after the last turn.
        for (int turn = 0; turn < params.turns; ++turn) {
            if (frames) {
                if (turn > 0)
                    writeClimateBack(planet, tables);
                // A frame draws in blocks of its own, which must not come
                // beside the ones the store keeps.
                if (planet.blocks)
                    planet.blocks->releaseKept();
                params.frameCallback(turn, params.frameContext);
            }
            report(planet, static_cast<float>(turn) / static_cast<float>(params.turns) * 0.9f + 0.08f, MsgIterating);
            runClimateTurnInTables(planet, tables, params, turn, erosionScale);
        }
        if (params.turns > 0)
            writeClimateBack(planet, tables);
        tables.releaseClimate();
        report(planet, 0.98f, MsgRivers);
        makeRivers(planet, tables, params);
        report(planet, 1.0f, MsgDone);
        return false;
    }
    default:
        return false;
    }
}

} // namespace

bool runStage(Planet& planet, GridTables& tables, int stageIndex, PlanetParams& params)
{
    // No later stage and no frame may see the unfinished planet.
    try {
        return runStageWork(planet, tables, stageIndex, params);
    } catch (const std::bad_alloc&) {
        planet.stageOutOfMemory = true;
        return false;
    }
}

bool Planet::generate(PlanetParams& params, ProgressCallback progress)
{
    progressCallback = progress;
    stageOutOfMemory = false;
    if (params.variant == EngineVariant::World)
        return generateWorld(*this, params);
    if (!points)
        return false;
    GridTables tables(blocks);
    SurfacePoint vertexScratch[12];
    for (int stage = 0;; ++stage) {
        if (!runStage(*this, tables, stage, params))
            return !stageOutOfMemory;
        if (stage > 2)
            return true; // no fractal field beyond the temperature offset
        if (!buildFractalField(static_cast<FractalField>(stage), params, vertexScratch))
            return false;
    }
}

double Planet::bytesNeeded(std::int64_t gridSize, double bytesDuringTurns, double bytesAfterGeneration)
{
    const double records = 10.0 * static_cast<double>(gridSize) * static_cast<double>(gridSize);
    return largeBlockBytes(records * sizeof(SurfacePoint))
        + generationTableBytes(gridSize, bytesDuringTurns, bytesAfterGeneration);
}
