// Projected river segments: each end goes through the projection to a pixel,
// and the line between them is drawn with drawBlendedLine, as on the
// equirectangular map.
//
// A straight line between two projected ends is right only where the map is
// continuous between them. A segment may instead cross a break: on a world
// map a segment from 179.9 W to 179.9 E would otherwise run across the whole
// map, and on a globe one end may lie on the far side. So a segment is
// tested before it is drawn: it is drawn as one line when both ends are shown
// and either lie within ShortPiece pixels of each other or its midpoint on
// the sphere (the normalised sum of the end directions) lands near the middle,
// each half no longer than HalfShare of the whole plus a pixel. Otherwise it
// is split at that midpoint and each half is tested the same way, down to
// MaxSplits halvings; a piece still failing then straddles the break and is
// left out. A continuous piece's halves shrink with every split, a piece
// across a break keeps the break's length, so only the pieces touching the
// break go. Example: on a 1000-pixel-wide Mollweide map the segment above
// ends at x = 0.2 and x = 999.8; its midpoint (180 E) lands at one edge, the
// half on that side passes, the other half is split on until the last piece
// at the break is dropped, and the two sides are drawn up to the edges.
//
// The opacities run along the segment as in drawBlendedLine: a piece from t0
// to t1 (0 at the first end, 1 at the second) gets the opacities of
// opacityA + (opacityB - opacityA) t at its ends.
#include <cmath>

#include "GeoCoordinates.h"
#include "Planet.h"
#include "ProjectedRivers.h"
#include "RiverDrawing.h"

namespace {

constexpr int MaxSplits = 12;
constexpr double ShortPiece = 2.0; // pixels
constexpr double HalfShare = 0.75;

struct End {
    Vec3 direction; // unit vector, as Planet::directionAt gives it
    double t = 0.0; // along the segment, 0 at its first end and 1 at its second
    double column = 0.0;
    double row = 0.0;
    bool shown = false;
};

class SegmentDrawer {
public:
    SegmentDrawer(ProjectionTransform& t, const MapFrame& f, MapImages& m)
        : transform(t)
        , frame(f)
        , maps(m)
    {
    }

    void draw(const RiverVertex& a, const RiverVertex& b, const PlanetParams& params)
    {
        opacityA = flowOpacity(a.flow, params);
        opacityB = flowOpacity(b.flow, params);
        piece(place(a.latFraction, a.lonFraction, 0.0), place(b.latFraction, b.lonFraction, 1.0), 0);
    }

private:
    End place(double latFraction, double lonFraction, double t)
    {
        End end;
        end.direction = Planet::directionAt(latFraction, lonFraction);
        end.t = t;
        double x = 0.0;
        double y = 0.0;
        end.shown = transform.toPlane(LonLat{lonDegrees(lonFraction), latDegrees(latFraction)}, x, y);
        end.column = frame.columnAt(x);
        end.row = frame.rowAt(y);
        // Far outside the picture counts as not shown: no line is drawn
        // towards it, and pixel numbers stay small.
        end.shown = end.shown && end.column > -frame.width && end.column < 2.0 * frame.width && end.row > -frame.height
            && end.row < 2.0 * frame.height;
        return end;
    }

    End midpoint(const End& a, const End& b)
    {
        const Vec3 d = (a.direction + b.direction).normalised();
        double lonFraction = std::atan2(d.y, d.x) / (2.0 * Pi);
        if (lonFraction < 0.0)
            lonFraction += 1.0;
        const double z = d.z > 1.0 ? 1.0 : d.z < -1.0 ? -1.0 : d.z;
        return place(std::asin(z) / Pi + 0.5, lonFraction, 0.5 * (a.t + b.t));
    }

    static double length(const End& a, const End& b) { return std::hypot(b.column - a.column, b.row - a.row); }

    void piece(const End& a, const End& b, int splits)
    {
        if (a.shown && b.shown) {
            const double whole = length(a, b);
            if (whole <= ShortPiece) {
                line(a, b);
                return;
            }
            if (splits == MaxSplits)
                return;
            const End m = midpoint(a, b);
            const double most = HalfShare * whole + 1.0;
            if (m.shown && length(a, m) <= most && length(m, b) <= most) {
                line(a, b);
                return;
            }
            piece(a, m, splits + 1);
            piece(m, b, splits + 1);
            return;
        }
        // A piece wholly hidden is dropped; one end hidden, it is drawn up
        // to where it leaves the map.
        if ((!a.shown && !b.shown) || splits == MaxSplits)
            return;
        const End m = midpoint(a, b);
        piece(a, m, splits + 1);
        piece(m, b, splits + 1);
    }

    void line(const End& a, const End& b)
    {
        const int x0 = static_cast<int>(std::floor(a.column));
        const int y0 = static_cast<int>(std::floor(a.row));
        const int x1 = static_cast<int>(std::floor(b.column));
        const int y1 = static_cast<int>(std::floor(b.row));
        // A one-pixel line ignores the mask, and the mask is what keeps
        // longer lines off pixels beyond the map's rim; so a lone pixel is
        // drawn only on the map.
        if (x0 == x1 && y0 == y1
            && (x0 < 0 || y0 < 0 || x0 >= frame.width || y0 >= frame.height || !maps.isOnMap(x0, y0)))
            return;
        const float opacity0 = static_cast<float>(opacityA + (opacityB - opacityA) * a.t);
        const float opacity1 = static_cast<float>(opacityA + (opacityB - opacityA) * b.t);
        drawBlendedLine(maps.ground, x0, y0, x1, y1, RiverColour, RiverColour, opacity0, opacity1, &maps.riverMask);
        drawBlendedLine(maps.soil, x0, y0, x1, y1, RiverColour, RiverColour, opacity0, opacity1, &maps.riverMask);
    }

    ProjectionTransform& transform;
    const MapFrame& frame;
    MapImages& maps;
    double opacityA = 0.0;
    double opacityB = 0.0;
};

bool placeable(const RiverVertex& v)
{
    return std::isfinite(v.lonFraction) && std::isfinite(v.latFraction) && v.latFraction >= 0.0f
        && v.latFraction <= 1.0f;
}

} // namespace

void drawProjectedRivers(const PlanetParams& params, ProjectionTransform& transform, const MapFrame& frame,
    MapImages& maps, ProgressCallback progress)
{
    const int count = params.riverList.count;
    SegmentDrawer drawer(transform, frame, maps);
    for (int k = 0; k + 1 < count; k += 2) {
        if (progress)
            progress(static_cast<float>(k) / static_cast<float>(count), RiversMessage);
        const RiverVertex& a = params.riverList[k];
        const RiverVertex& b = params.riverList[k + 1];
        if (frame.width > 0 && frame.height > 0 && placeable(a) && placeable(b))
            drawer.draw(a, b, params);
    }
    if (progress)
        progress(1.0f, RiversMessage);
}
