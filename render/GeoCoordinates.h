#pragma once
// Longitude and latitude in degrees from the engine's map fractions, and back.
//
// The engine places points by fractions: lonFraction 0..1 eastward from its
// +x axis, latFraction 0 at the south pole to 1 at the north pole. Every
// output that speaks of degrees (projected maps, data layers, vectors) names
// them the same way, through these four functions and nowhere else:
//
//   longitude = 360 lonFraction - 180   (degrees east, -180 at lonFraction 0)
//   latitude  = 180 latFraction - 90    (degrees north, -90 at latFraction 0)
//
// So the equirectangular map's left edge is longitude -180, its centre column
// (lonFraction 0.5) longitude 0, and the engine's +x axis points at -180.
// Example: lonFraction 0.75, latFraction 0.25 is (90 E, 45 S).
//
// The inverses are the exact algebraic inverses, not wrapped: longitude 180
// gives lonFraction 1, which the engine's sampling treats as 0.

struct LonLat {
    double lonDegrees = 0.0; // east of longitude 0, -180..180
    double latDegrees = 0.0; // north of the equator, -90..90
};

inline constexpr double lonDegrees(double lonFraction)
{
    return 360.0 * lonFraction - 180.0;
}

inline constexpr double latDegrees(double latFraction)
{
    return 180.0 * latFraction - 90.0;
}

inline constexpr double lonFractionOf(double lonDegrees)
{
    return (lonDegrees + 180.0) / 360.0;
}

inline constexpr double latFractionOf(double latDegrees)
{
    return (latDegrees + 90.0) / 180.0;
}
