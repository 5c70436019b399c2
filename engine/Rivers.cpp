// Placeholder until the rivers stage lands.
#include "Stages.h"

float riverFlowLow = 30.0f * WaterUnit;
float riverFlowHigh = 100.0f * WaterUnit;

void makeRivers(Planet&, PlanetParams&) {}
