#pragma once
// Longitude and latitude in degrees of the map fractions: lonFraction 0 is the
// antimeridian at the left edge of an equirectangular map (-180), 0.5 its
// centre column (longitude 0); latFraction 0 is the south pole (-90).

inline double lonDegrees(double lonFraction)
{
    return 360.0 * lonFraction - 180.0;
}
inline double latDegrees(double latFraction)
{
    return 180.0 * latFraction - 90.0;
}
