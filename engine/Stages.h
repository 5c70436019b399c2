#pragma once
// The work of the generation stages. The driver makes every progress report
// and frame call around them; these functions only do the work.
//
// A stage that cannot get the memory it needs throws std::bad_alloc and
// leaves the planet unfinished. Going on without the missing step would give
// a different planet that looks like a valid one, so the driver ends the
// generation there and reports the failure.
#include "Planet.h"

// Stage 0: neighbour lists and eastward move fractions for every record.
void prestoreNeighbours(Planet& planet);
// Weight of a neighbour whose direction has eastward component dot.
float moveWeight(float dot);

// Stage 2: elevation range, sea level, ocean depths, steepest step.
void calibrateSeaLevel(Planet& planet, PlanetParams& params);
// Start of stage 3: final temperatures and first moisture.
void computeTemperatures(Planet& planet, PlanetParams& params);

// Climate turns: the elevation order (returns the erosion scale E) and one turn.
float setUpIterations(Planet& planet, PlanetParams& params);
void runClimateTurn(Planet& planet, PlanetParams& params, int turn, float erosionScale);
// The same turn with its results left in the turns' working tables: the
// records keep the state before it until writeClimateBack. For the driver,
// which writes them back only when something reads the records.
void runClimateTurnInTables(Planet& planet, PlanetParams& params, int turn, float erosionScale);
void writeClimateBack(Planet& planet);
// Gives back the turns' working tables once the last turn is done; the
// records hold everything they computed.
void releaseClimateTables(Planet& planet);

// End of stage 3: river segments and the flow thresholds.
void makeRivers(Planet& planet, PlanetParams& params);

// Process-wide river flow thresholds, rewritten by every makeRivers.
extern float riverFlowLow;  // a river point's flow must exceed this; starts at 0.003
extern float riverFlowHigh; // rivers are fully opaque from this flow; starts at 0.01
