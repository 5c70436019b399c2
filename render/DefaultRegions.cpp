/*
 * Chooses the region by projection name, testing one family after another and returning at the
 * first match. The result is a latitude band, a ring between two angular distances from a point,
 * or the whole sphere. Bands and rings carry a text saying what is shown, and the conic text
 * quotes the limits actually used.
 */
#include "DefaultRegions.h"

#include <algorithm>
#include <cmath>

namespace {

bool oneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

std::string degreesText(double value)
{
    return shortestDecimal(value);
}

} // namespace

MapRegion defaultRegionOf(const ProjParameters& p)
{
    const std::string& name = p.projection();
    const LonLat centre{p.degrees("lon_0", 0.0), p.degrees("lat_0", 0.0)};
    if (oneOf(name, {"merc", "webmerc"}))
        return MapRegion::latitudeBand(
            -MercatorLimitDegrees, MercatorLimitDegrees, "Mercator: latitudes -85.0511..85.0511, as web maps show it");
    if (oneOf(name, {"tmerc", "etmerc", "utm"})) {
        // The band is the ring around the pole of the central meridian's
        // great circle, on the equator 90 degrees east of it.
        const LonLat pole{centre.lonDegrees + 90.0, 0.0};
        // With lon_0 = 9 the pole is at longitude 99 and the ring runs from 4.9489 to 175.0511
        // degrees away from it.
        return MapRegion::ring(pole, 90.0 - MercatorLimitDegrees, 90.0 + MercatorLimitDegrees,
            "transverse Mercator: within 85.0511 degrees of the central meridian " + degreesText(centre.lonDegrees)
                + " and its far side");
    }
    if (oneOf(name, {"stere", "sterea", "ups"})) {
        LonLat middle = centre;
        // For ups the south flag alone picks the pole; lon_0 and lat_0 are not used.
        if (name == "ups")
            middle = {0.0, p.has("south") ? -90.0 : 90.0};
        return MapRegion::ring(middle, 0.0, 90.0, "stereographic: the hemisphere around its centre");
    }
    if (name == "gnom")
        return MapRegion::ring(centre, 0.0, GnomonicRadiusDegrees, "gnomonic: within 60 degrees of its centre");
    // Only an exact pole counts: lat_0 = 89.9 falls through to the whole sphere.
    if (oneOf(name, {"aeqd", "laea"}) && std::fabs(centre.latDegrees) == 90.0)
        return MapRegion::ring(centre, 0.0, 90.0, "polar aspect: the hemisphere around its pole");
    if (oneOf(name, {"lcc", "eqdc", "aea"})) {
        const double first = p.degrees("lat_1", 0.0);
        // Without lat_2 the cone has one standard parallel, and the band is widened around that.
        const double second = p.degrees("lat_2", first);
        // The parallels may come in either order, and the band stops at the poles: 70 and 40 give
        // 10..90, not 10..100.
        const double south = std::max(-90.0, std::min(first, second) - ConicMarginDegrees);
        const double north = std::min(90.0, std::max(first, second) + ConicMarginDegrees);
        return MapRegion::latitudeBand(south, north,
            "conic: its standard parallels widened by 30 degrees, latitudes " + degreesText(south) + ".."
                + degreesText(north));
    }
    return MapRegion::whole();
}
