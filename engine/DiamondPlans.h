#pragma once
// Which edges each diamond's fractal pass makes, in diamond order: as edge
// flags (Planet.h) and as the edge numbers propagateEdge takes. Diamond 0
// makes all four; the later ones only those no earlier diamond shares.
#include "Planet.h"

struct DiamondPlan {
    unsigned edgeFlags;
    int edgeNumbers[4];
    int edgeCount;
};

inline constexpr DiamondPlan DiamondPlans[10] = {
    {EdgeYMax | EdgeXMax | EdgeYMin | EdgeXMin, {0, 1, 2, 3}, 4},
    {EdgeYMax | EdgeXMax | EdgeYMin, {0, 1, 2, 0}, 3},
    {EdgeYMax | EdgeXMax | EdgeYMin, {0, 1, 2, 0}, 3},
    {EdgeYMax | EdgeXMax | EdgeYMin, {0, 1, 2, 0}, 3},
    {EdgeXMax | EdgeYMin, {1, 2, 0, 0}, 2},
    {EdgeXMax | EdgeYMin, {1, 2, 0, 0}, 2},
    {EdgeXMax, {1, 0, 0, 0}, 1},
    {EdgeXMax, {1, 0, 0, 0}, 1},
    {EdgeXMax, {1, 0, 0, 0}, 1},
    {0u, {0, 0, 0, 0}, 0},
};
