// Placeholder until the neighbour stage lands.
#include "Stages.h"

int Planet::neighboursOf(const GridCoord&, GridCoord[6]) const { return 0; }
void prestoreNeighbours(Planet&) {}
float moveWeight(float) { return 0.1f; }
