#pragma once
// The generation stages and the stage function that runs them. The stage
// function makes every progress report and frame call around them; the
// stage functions below it only do the work.
//
// Every stage takes the planet and the driver's tables (GridTables.h), built
// from the planet's grid by stage 0. A stage that cannot get the memory it
// needs throws std::bad_alloc and leaves the planet unfinished. Going on
// without the missing step would give a different planet that looks like a
// valid one, so the driver ends the generation there and reports the failure.
#include "GridTables.h"
#include "Planet.h"

// The stage function: performs stage stageIndex with the planet's progress
// callback. True while further stages follow; false after the last stage,
// for an index outside 0..3 and when the stage ran out of memory (then
// planet.stageOutOfMemory is set).
bool runStage(Planet& planet, GridTables& tables, int stageIndex, PlanetParams& params);

// Stage 0: builds the tables for the planet's grid if they are not, and
// writes every point's neighbours and eastward move fractions into them.
void prestoreNeighbours(const Planet& planet, GridTables& tables);
// Weight of a neighbour whose direction has eastward component dot.
float moveWeight(float dot);

// Stage 2: elevation range, sea level, ocean depths, steepest step.
void calibrateSeaLevel(Planet& planet, const GridTables& tables, PlanetParams& params);
// Start of stage 3: final temperatures and first moisture.
void computeTemperatures(Planet& planet, GridTables& tables, PlanetParams& params);

// Climate turns: the elevation order (returns the erosion scale E) and one
// turn. Both need stage 0's neighbours in the tables.
float setUpIterations(Planet& planet, GridTables& tables, PlanetParams& params);
void runClimateTurn(Planet& planet, GridTables& tables, PlanetParams& params, int turn, float erosionScale);
// The same turn with its results left in the turns' working tables: the
// records keep the state before it until writeClimateBack. For the driver,
// which writes them back only when something reads the records.
void runClimateTurnInTables(Planet& planet, GridTables& tables, PlanetParams& params, int turn, float erosionScale);
void writeClimateBack(Planet& planet, const GridTables& tables);
// Walk positions sorted by the records' elevation, highest first, equal
// elevations in walk order: the order of the water pass.
FilledLargeTable<int> elevationOrder(const Planet& planet, const GridTables& tables);

// End of stage 3: river segments and the flow thresholds, both kept in
// params (riverList, riverFlowLow, riverFlowHigh).
void makeRivers(const Planet& planet, const GridTables& tables, PlanetParams& params);
// Its parts: the largest water flow and rainfall; the segments of the points
// whose flow exceeds params.riverFlowLow.
void recordRiverMaxima(const Planet& planet, const GridTables& tables, PlanetParams& params);
void makeRiverSegments(const Planet& planet, const GridTables& tables, PlanetParams& params);
