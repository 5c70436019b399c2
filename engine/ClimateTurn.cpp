// Placeholder until the climate turns land.
#include "Stages.h"

float setUpIterations(Planet&, PlanetParams&) { return 0.0f; }
void runClimateTurn(Planet&, PlanetParams&, int, float) {}
