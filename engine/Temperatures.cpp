// Placeholder until the temperature stage lands.
#include "Stages.h"

void computeTemperatures(Planet&, PlanetParams&) {}
