#pragma once
// The river segments as RFC 7946 GeoJSON: a FeatureCollection with one
// LineString Feature per segment, from the river point to its lowest
// neighbour, longitude/latitude in degrees (WGS 84 axis order, on the planet's
// sphere). Properties: "flow" (the river point's water flow), "downstreamFlow"
// (the neighbour's) and "segment" (the segment's number, 0 up).
//
// Neighbours are always close, so a segment whose ends lie more than 180
// degrees apart in longitude runs across the antimeridian; it becomes two
// Features with the same segment number, cut at longitude +-180 where the
// straight line in longitude/latitude crosses it. Example: (179, 10) to
// (-179, 12) crosses at (180, 11): pieces (179, 10)-(180, 11) and
// (-180, 11)-(-179, 12).
#include <vector>

#include "OutputWriter.h"
#include "Projection.h"

// The pieces of the segment a-b that do not cross the antimeridian: one, or
// two when it crosses. Pieces of no length (an end on the cut) are dropped.
std::vector<std::vector<LonLat>> splitAtAntimeridian(LonLat a, LonLat b);

class RiversWriter : public OutputWriter {
public:
    std::string fileName() const override { return "rivers.geojson"; }
    bool write(const std::string& path, const RunProducts& products, std::string& reason) const override;
    nlohmann::ordered_json description(const RunProducts& products) const override;
    double bytesNeeded(const MapRequest& request, int colourMapHeight) const override;
};
