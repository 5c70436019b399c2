#pragma once
// The part of the sphere a map shows: all of it, a box of longitudes and
// latitudes (what --bounds asks for; Mercator's and the conics' default
// bands), or a ring of the points whose distance from a centre lies between
// two angles (a hemisphere, a gnomonic map's cap, transverse Mercator's
// band). A map of a region is the box around the region's projected points,
// and a pixel whose longitude and latitude lie outside the region is off the
// map, as a pixel beyond a projection's rim is.
//
// A box's longitudes run east from `west` to `east`, so west 170, east -170
// is a box 20 degrees wide across the antimeridian: it contains (179, 0)
// and (-175, 5), not (0, 0). West -180, east 180 is every longitude.
//
// The extent search samples a region as rows of points (sampleRows x
// sampleColumns): a box as parallels from south to north, each from its
// west edge to its east edge; a ring as circles from the nearest to the
// farthest distance, each all round from north. Every longitude is sampled
// in the projection's own frame, from its central meridian - 180 to + 180,
// so that both ends of a row are the two edges of a world map.
#include <string>

#include "GeoCoordinates.h"

// A box of longitudes and latitudes in degrees, as --bounds gives it.
struct GeoBounds {
    double west = -180.0; // -180..180; greater than east: across the antimeridian
    double south = -90.0; // -90..90, below north
    double east = 180.0;  // -180..180
    double north = 90.0;  // -90..90
};

// Reads "WEST,SOUTH,EAST,NORTH" (degrees, e.g. "-30,20,60,70"). False with a
// one-line reason when it is not four numbers, a longitude lies outside
// -180..180 or a latitude outside -90..90, SOUTH is not below NORTH, or WEST
// and EAST are the same meridian (an empty box).
bool parseBounds(const std::string& text, GeoBounds& bounds, std::string& reason);

// "170,-10,-170,10": the bounds as --bounds takes them, each number the
// shortest decimal that reads back the same.
std::string boundsText(const GeoBounds& bounds);

// The shortest decimal that reads back as the same double ("150", "0.25").
std::string shortestDecimal(double value);

class MapRegion {
public:
    enum class Shape { Whole, Box, Ring };
    enum class Source {
        Whole,  // no region: the projection's whole map
        Asked,  // the user's bounds
        Default // the projection's own default region
    };

    static constexpr int SampleRows = 361;
    static constexpr int SampleColumns = 721;

    static MapRegion whole();
    static MapRegion asked(const GeoBounds& bounds);
    // Every longitude between two latitudes (degrees, south < north).
    static MapRegion latitudeBand(double south, double north, std::string rule);
    // The points between nearDegrees and farDegrees (0..180) from centre.
    static MapRegion ring(const LonLat& centre, double nearDegrees, double farDegrees, std::string rule);

    Shape shape() const { return form; }
    Source source() const { return origin; }
    // Box: its bounds; every longitude is west -180, east 180.
    GeoBounds bounds() const;
    // Ring: its centre and distances in degrees.
    const LonLat& centre() const { return middle; }
    double nearDegrees() const { return nearest; }
    double farDegrees() const { return farthest; }
    // Default: which rule chose the region, in words for planet.json and
    // messages ("Mercator: latitudes -85.0511..85.0511, as web maps show it").
    const std::string& rule() const { return why; }

    // Whether the point (degrees, any longitude) lies in the region, its
    // edges included to a billionth of a degree.
    bool contains(double lonDegrees, double latDegrees) const;

    // Sample point (row, column) of the extent search, columns counted
    // along the row and allowed between two samples; frameLongitude is the
    // projection's central meridian in degrees, -180..180.
    LonLat samplePoint(int row, double column, double frameLongitude) const;

private:
    Shape form = Shape::Whole;
    Source origin = Source::Whole;
    double west = -180.0; // Box: degrees
    double span = 360.0;  // Box: degrees east of west, 0 < span <= 360
    double south = -90.0; // Box
    double north = 90.0;  // Box
    LonLat middle;        // Ring
    double nearest = 0.0; // Ring: degrees
    double farthest = 180.0;
    std::string why;
};
