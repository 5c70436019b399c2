#pragma once
// Rivers on a map drawn through a projection other than the built-in one.
#include "MapFrame.h"
#include "MapImages.h"
#include "PlanetParams.h"
#include "Projection.h"

// The river pass of a projected map: every segment of params.riverList over
// the ground map and the soil panel, with drawRivers' colour, opacities and
// mask, its ends placed by the projection (transform) in the map's frame.
// Pixels off the map (maps.coverage) are never drawn on.
// A segment is never drawn across a break of the map (an interruption, the
// map's edge where the sphere's far side is cut, the rim of a globe): there
// it is drawn up to the break from each side, or not at all. progress as
// drawRivers.
void drawProjectedRivers(const PlanetParams& params, ProjectionTransform& transform, const MapFrame& frame,
    MapImages& maps, ProgressCallback progress = nullptr);
