#pragma once
// Projections from PROJ (Projection.h gives the names and the rules).
#include <memory>
#include <string>

#include "Projection.h"

// The PROJ operation `definition` (a PROJ string; "+R=1" is added when it
// gives no radius), under the name the user gave. Null with a one-line error
// naming `name` when PROJ refuses the string, when it is not a projection of
// longitude and latitude onto a plane, when it has no inverse, when its
// points are too slow to compute, or when its map would show no part of the
// sphere or be of no finite size or degenerate (ProjProjection.cpp says
// where each limit lies and why).
std::unique_ptr<Projection> makeProjProjection(
    const std::string& name, const std::string& definition, std::string& error);

// The same for a projection whose shape is known, without searching for it:
// `extent` is taken as given, and the inverse is trusted to refuse every
// plane point off the map (no point is projected back to check). Refuses the
// same strings as makeProjProjection, except that it cannot tell a
// projection that shows nothing.
std::unique_ptr<Projection> makeProjProjectionOfExtent(
    const std::string& name, const std::string& definition, const PlaneExtent& extent, std::string& error);
