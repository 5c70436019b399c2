#pragma once
// Projections from PROJ (Projection.h gives the names and the rules).
#include <memory>
#include <string>

#include "Projection.h"

// The PROJ operation `definition` (a PROJ string; "+R=1" is added when it
// gives no radius), under the name the user gave, showing the asked bounds
// or, when none are asked (null), its default region (DefaultRegions.h). Null with a one-line error
// naming `name` when PROJ refuses the string, when it is not a projection of
// longitude and latitude onto a plane, when it has no inverse, when its
// points are too slow to compute, or when its map would show no part of the
// sphere or be of no finite size or degenerate (ProjProjection.cpp says
// where each limit lies and why), and when the asked region is cut in two
// by the map's edge or lies wholly off the map.
std::unique_ptr<Projection> makeProjProjection(
    const std::string& name, const std::string& definition, const GeoBounds* asked, std::string& error);

// The same for a projection whose shape is known, without searching for it:
// `extent` is taken as given, and the inverse is trusted to refuse every
// plane point off the map (no point is projected back to check). Refuses the
// same strings as makeProjProjection, except that it cannot tell a
// projection that shows nothing.
std::unique_ptr<Projection> makeProjProjectionOfExtent(
    const std::string& name, const std::string& definition, const PlaneExtent& extent, std::string& error);

// Whether a map of this extent can be drawn: of finite size, some area, and
// no side a thousand times the other. error names the projection (`named`)
// and says why not.
bool drawableExtent(const PlaneExtent& extent, const std::string& named, std::string& error);
