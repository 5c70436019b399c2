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
// with its own exact arithmetic, so its pictures never change (a region of
// it is drawn as a projected map in degrees). Every other projection is a
// PROJ operation on a sphere of radius 1.
//
// Names makeProjection understands: the friendly names of ProjectionNames.h
// ("equirectangular", the built-in map, also the empty string; "mollweide"
// for +proj=moll, ...), "orthographic:LAT,LON", the globe seen from above
// LAT north, LON east (degrees), any PROJ string ("+proj=moll +lon_0=30",
// "+proj=ortho +lat_0=30 +lon_0=-40") and any CRS PROJ knows ("EPSG:3857",
// "ESRI:54009", "+proj=ortho +lat_0=30 +type=crs"), taken as the projection
// it applies (ProjDefinition.h; a geographic CRS such as "EPSG:4326" is the
// equirectangular map). A PROJ string without its own radius gets "+R=1"; a
// radius overrides any ellipsoid the string names, so the projection is
// always on a sphere, as the planet is. Strings PROJ refuses, and operations
// that are no projection of longitude and latitude onto a plane
// ("+proj=cart") or have no inverse, are refused; so are those whose map
// would be empty ("+proj=geocent"), of no finite size ("+proj=moll
// +R=1e308"), degenerate ("+proj=s2", a hundred million times as high as
// wide) or too slow to compute (a pipeline of thousands of steps), and text
// that is not UTF-8, since the name is written into planet.json.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "GeoCoordinates.h"
#include "MapRegion.h"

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

    // The part of the sphere the map shows (MapRegion.h): the whole sphere,
    // the asked bounds or the projection's default region. The transforms
    // take every point outside it off the map.
    const MapRegion& region() const { return shown; }

    // Rows of a map `width` columns wide that keep the extent's shape, at
    // least 1 (0 for a width of 0). The equirectangular map has width / 2
    // rows, as the two programs have always drawn it.
    virtual int mapHeight(int width) const;

    // A transform for one thread; null when it cannot be made (memory).
    virtual std::unique_ptr<ProjectionTransform> newTransform() const = 0;

protected:
    Projection(std::string name, std::string definition, PlaneExtent extent, MapRegion region = MapRegion::whole())
        : given(std::move(name))
        , used(std::move(definition))
        , box(extent)
        , shown(std::move(region))
    {
    }

private:
    std::string given;
    std::string used;
    PlaneExtent box;
    MapRegion shown;
};

// The projection a user string names (see the top of this file), showing
// its whole map or its default region (DefaultRegions.h). Null when the
// string is refused; error then says why in one line naming the string,
// e.g. projection "+proj=foo": PROJ refuses it: Unknown projection.
std::unique_ptr<Projection> makeProjection(const std::string& spec, std::string& error);
// The same limited to the region `bounds`, when given: the map is the box
// around the region's projected points at the requested width, and only
// the region's points are on it. Refused besides when the region lies
// wholly off the map, is cut in two by the map's edge (a box across the
// antimeridian on a world map centred on Greenwich: centre it with
// +lon_0), or gives a degenerate map. The equirectangular map of a box
// across the antimeridian runs on without a break.
std::unique_ptr<Projection> makeProjection(
    const std::string& spec, const std::optional<GeoBounds>& bounds, std::string& error);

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
