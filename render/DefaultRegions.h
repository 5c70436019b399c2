#pragma once
// The region a map shows when none is asked for. Most projections show the
// whole sphere. Those whose whole map is infinite, or dominated by the
// blown-up far side of the sphere, show a stated part of it instead:
//
//   Mercator (merc, webmerc)      latitudes -85.0511..85.0511, as web maps
//                                 show it (where the square map ends)
//   transverse Mercator (tmerc,   the points within 85.0511 degrees of the
//   etmerc, UTM)                  central meridian's great circle: the
//                                 same band turned on its side
//   stereographic (stere, sterea, the hemisphere around its centre
//   ups)
//   gnomonic (gnom)               the points within 60 degrees of its centre
//   polar azimuthal equidistant   the hemisphere around its pole
//   and Lambert azimuthal (aeqd,
//   laea with lat_0 = +-90)
//   conics (lcc, eqdc, aea)       latitudes from 30 degrees south of the
//                                 southern standard parallel to 30 degrees
//                                 north of the northern one
#include "MapRegion.h"
#include "ProjParameters.h"

// The latitude where a square Mercator map ends: atan(sinh(pi)), degrees.
inline constexpr double MercatorLimitDegrees = 85.0511287798066;
inline constexpr double GnomonicRadiusDegrees = 60.0;
inline constexpr double ConicMarginDegrees = 30.0;

MapRegion defaultRegionOf(const ProjParameters& parameters);
