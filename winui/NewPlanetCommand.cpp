// Placeholder until the New Planet dialog and the generation land.
#include "NewPlanetCommand.h"

bool runNewPlanetCommand(PlanetSettings&, PlanetSettings&, QWidget*) { return false; }
