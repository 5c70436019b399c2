#pragma once
// Map projections: which point of the sphere each point of a map shows.
//
// A projection maps longitude and latitude (degrees, named as
// GeoCoordinates.h names them) to a point of its plane, x to the east and y
// to the north in the projection's own units, and back. The map is the
// projection's extent, the box around every point of the sphere it shows,
// drawn at the requested width (MapFrame.h places the pixels in it).
//
// Two kinds exist. The equirectangular map is built in: the renderer draws it
// with its own exact arithmetic, so its pictures never change. Every other
// projection is a PROJ operation on a sphere of radius 1.
//
// Names makeProjection understands: the friendly names of ProjectionNames.h
// ("equirectangular", the built-in map, also the empty string; "mollweide"
// for +proj=moll, ...), "orthographic:LAT,LON", the globe seen from above LAT
// north, LON east (degrees), and any PROJ string ("+proj=moll +lon_0=30", "+proj=ortho +lat_0=30
// +lon_0=-40"). A PROJ string without its own radius gets "+R=1"; a radius
// overrides any ellipsoid the string names, so the projection is always on a
// sphere, as the planet is. Strings PROJ refuses, and operations that are no
// projection of longitude and latitude onto a plane (a CRS code such as
// "EPSG:4326", "+proj=latlong") or have no inverse, are refused; so are those
// whose map would be empty ("+proj=geocent"), of no finite size
// ("+proj=moll +R=1e308"), degenerate ("+proj=s2", a hundred million times as
// high as wide) or too slow to compute (a pipeline of thousands of steps),
// and text that is not UTF-8, since the name is written into planet.json.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

struct LonLat {
    double lonDegrees = 0.0; // east of longitude 0, -180..180
    double latDegrees = 0.0; // north of the equator, -90..90
};

// The box of a projection's plane the map shows, in the projection's units.
struct PlaneExtent {
    double west = 0.0;  // smallest x, the map's left edge
    double east = 0.0;  // largest x, the map's right edge
    double south = 0.0; // smallest y, the map's bottom edge
    double north = 0.0; // largest y, the map's top edge
};

// Converts points of one projection. Not thread safe: every thread uses its
// own (Projection::newTransform). The arrays are converted in place.
class ProjectionTransform {
public:
    virtual ~ProjectionTransform() = default;

    // Plane points (x[i], y[i]) to (longitude, latitude) in degrees.
    // onMap[i] becomes 0 where the point is off the map (outside the
    // projection's shape, beyond an interruption); x and y are then
    // unspecified there. 1 elsewhere.
    virtual void toLonLat(double* x, double* y, std::size_t count, std::uint8_t* onMap) = 0;

    // (lonDegrees[i], latDegrees[i]) to plane points. shown[i] becomes 0
    // where the projection does not show the point (the back of a globe).
    virtual void toPlane(double* lonDegrees, double* latDegrees, std::size_t count, std::uint8_t* shown) = 0;

    // One point each way; false: off the map, or not shown.
    bool toLonLat(double x, double y, LonLat& out);
    bool toPlane(const LonLat& point, double& x, double& y);
};

class Projection {
public:
    virtual ~Projection() = default;

    // True for the built-in equirectangular map, which the renderer draws
    // without the transforms (plane units are degrees there).
    virtual bool isEquirectangular() const = 0;

    // What was asked for, as given, and what is used: "equirectangular" or
    // the PROJ string with its radius.
    const std::string& name() const { return given; }
    const std::string& definition() const { return used; }

    // The map's box in plane units.
    const PlaneExtent& extent() const { return box; }

    // Rows of a map `width` columns wide that keep the extent's shape, at
    // least 1 (0 for a width of 0). The equirectangular map has width / 2
    // rows, as the two programs have always drawn it.
    virtual int mapHeight(int width) const;

    // A transform for one thread; null when it cannot be made (memory).
    virtual std::unique_ptr<ProjectionTransform> newTransform() const = 0;

protected:
    Projection(std::string name, std::string definition, PlaneExtent extent)
        : given(std::move(name))
        , used(std::move(definition))
        , box(extent)
    {
    }

private:
    std::string given;
    std::string used;
    PlaneExtent box;
};

// The projection a user string names (see the top of this file). Null when
// the string is refused; error then says why in one line naming the string,
// e.g. projection "+proj=foo": PROJ refuses it: Unknown projection.
std::unique_ptr<Projection> makeProjection(const std::string& spec, std::string& error);

// The globe seen from above `centre`: the projection "orthographic:LAT,LON"
// names, with the centre's numbers written exactly, made without the search
// for its extent that makeProjection does (tens of milliseconds). On a sphere
// of radius 1 the orthographic map is the unit disc whatever the centre, so
// its extent is the box -1..1 both ways, and PROJ's inverse refuses every
// plane point outside the disc by itself. Costs about as much as one
// transform (a tenth of a millisecond), so a view turned by the mouse can make
// one per step. Null when the centre is out of range (latitude -90..90,
// longitude -180..180) or PROJ refuses it; error then says why.
std::unique_ptr<Projection> makeOrthographic(const LonLat& centre, std::string& error);
