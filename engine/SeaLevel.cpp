// Placeholder until the sea-level stage lands.
#include "Stages.h"

void calibrateSeaLevel(Planet&, PlanetParams&) {}
