#pragma once
// The stages of the world variant, geoweave's own engine: terrain that does
// not depend on the grid size, weather on a fixed coarse grid, water and
// rivers on the full grid. Planet::generate runs them for a planet whose
// parameters name EngineVariant::World (WorldDriver.cpp).
#include <cstdint>

#include "GridTables.h"
#include "Planet.h"

// The grid size of the weather: the air pass runs on this level whatever the
// map size (WorldWeather.cpp says why this one).
inline constexpr int WeatherGridSize = 257;

// The fractal pass of the other variants with counter-based draws (CounterRandom.h):
// the same subdivision, amplitudes and displacement rule, each draw keyed by
// the seed, the field, the diamond, the level and the point's lattice
// coordinates. Grids of N and 2N - 1 hold the same bits on every shared point.
bool buildWorldField(Planet& planet, FractalField field, const PlanetParams& params);

// Everything of a world generation after the three fractal passes and the
// sea level (WorldDriver.cpp calls them in this order).
// Rain, moisture and the drained rain per point of the full grid, from the
// coarse grid's climate turns (WorldWeather.cpp), through the full grid's
// walk tables. Writes rainfall and moisture into every record; fills
// meanRain (per record: the mean rain of the later turns, moisture units).
void runWorldWeather(Planet& planet, const GridTables& full, const PlanetParams& params, LargeTable<float>& meanRain,
    void (*turnDone)(int turn, int turns, void* context), void* context);

// Depression filling and flow accumulation on the full grid
// (PriorityFlood.cpp, FlowAccumulation.cpp).
void fillDepressions(Planet& planet, const GridTables& tables, const PlanetParams& params);
// The soil the running water strips (FlowAccumulation.cpp), after the flow.
void erodeSoil(Planet& planet, const GridTables& tables, const PlanetParams& params);
void accumulateFlow(
    Planet& planet, const GridTables& tables, const PlanetParams& params, const LargeTable<float>& meanRain);

// River thresholds of the world variant, in waterFlow units (the rain of one
// weather-grid cell, WaterUnit deep, drained through the point): fixed
// physical values, so that the network's density does not depend on the
// grid. riverFraction scales them around its default 0.05.
void setWorldRiverThresholds(PlanetParams& params);

// Bytes a world generation holds at its peak for a full grid of size N, the
// records included, with bytesAfterGeneration more once it is done (the
// front end's finished planet and the river list): the world variant's
// counterpart of Planet::bytesNeeded.
double worldGenerationBytes(std::int64_t gridSize, double bytesAfterGeneration);

// The whole world generation, for Planet::generate: the same progress
// messages as the other variants' driver, the climate turns reported as "Iterating".
bool generateWorld(Planet& planet, PlanetParams& params);
