#pragma once
// The rivers as RFC 7946 GeoJSON: a FeatureCollection with one Feature per
// river (RiverNetwork.h says what a river is), its points from the source
// down to where it ends, longitude/latitude in degrees (WGS 84 axis order,
// on the planet's sphere). Properties: "id" (1 up), "order" (Strahler, at
// the river's end), "length_km" (great-circle, on a sphere of 6371 km,
// rounded to the metre), "maxFlow" (the largest water flow of its river
// points), "mouth" ("sea", "lake" or "sink") and "tributaryOf" (the id of the
// river it joins, or null).
//
// The points are the engine's own: the first is the river point of the
// first segment, each further one the end (the lowest neighbour) of the
// next segment, written from the river list's floats. So every consecutive
// pair of points is one segment of the engine, in its direction.
//
// Neighbours are always close, so a step between points more than 180
// degrees apart in longitude runs across the antimeridian. There the line
// is cut where the straight line in longitude/latitude crosses it, and the
// river becomes a MultiLineString: the part before the cut ends on the cut
// (longitude +-180 on its own side) and the next part starts at the same
// latitude on the other side. These two points are added by the cut and are
// never river points, even where a river point lies on the antimeridian
// itself. Example: (179, 10) to (-179, 12) crosses at latitude 11: one part
// ends ..., (179, 10), (180, 11) and the next begins (-180, 11), (-179, 12), ....
#include <optional>

#include "OutputWriter.h"
#include "Projection.h"

// Where the step from a to b crosses the antimeridian, on a's side
// (longitude +180 or -180), when their longitudes lie more than 180 degrees
// apart; nothing otherwise.
std::optional<LonLat> antimeridianCrossing(LonLat a, LonLat b);

// Great-circle distance in kilometres on a sphere of 6371 km.
double greatCircleKm(LonLat a, LonLat b);

class RiversWriter : public OutputWriter {
public:
    std::string fileName() const override { return "rivers.geojson"; }
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, const WritingPlan& plan) const override;
};
