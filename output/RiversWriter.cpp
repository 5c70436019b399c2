#include "RiversWriter.h"

#include <cmath>

#include "GeoCoordinates.h"
#include "JsonFile.h"

namespace {

LonLat lonLatOf(const RiverVertex& vertex)
{
    return {lonDegrees(vertex.lonFraction), latDegrees(vertex.latFraction)};
}

nlohmann::ordered_json lineString(const std::vector<LonLat>& points)
{
    nlohmann::ordered_json coordinates = nlohmann::ordered_json::array();
    for (const LonLat& p : points)
        coordinates.push_back({p.lonDegrees, p.latDegrees});
    return {{"type", "LineString"}, {"coordinates", coordinates}};
}

} // namespace

std::vector<std::vector<LonLat>> splitAtAntimeridian(LonLat a, LonLat b)
{
    const double step = b.lonDegrees - a.lonDegrees;
    if (std::fabs(step) <= 180.0)
        return {{a, b}};
    // Going east from a when b lies far west (and the other way round).
    const double edge = step < 0.0 ? 180.0 : -180.0;
    const double unwrappedB = step < 0.0 ? b.lonDegrees + 360.0 : b.lonDegrees - 360.0;
    const double t = (edge - a.lonDegrees) / (unwrappedB - a.lonDegrees);
    const double lat = a.latDegrees + t * (b.latDegrees - a.latDegrees);
    std::vector<std::vector<LonLat>> pieces;
    const std::vector<LonLat> first = {a, {edge, lat}};
    const std::vector<LonLat> second = {{-edge, lat}, b};
    for (const auto& piece : {first, second})
        if (piece[0].lonDegrees != piece[1].lonDegrees || piece[0].latDegrees != piece[1].latDegrees)
            pieces.push_back(piece);
    return pieces;
}

bool RiversWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    // Feature by feature, never the whole collection at once: a large
    // planet has millions of segments, whose tree would take gigabytes. The
    // text is that of the collection dumped whole on one line.
    JsonFileStream file;
    if (!file.open(path, reason))
        return false;
    file.write(R"({"type":"FeatureCollection","features":[)");
    bool first = true;
    const GrowList<RiverVertex>& rivers = products.params.riverList;
    for (int i = 0; i + 1 < rivers.count; i += 2) {
        const RiverVertex& from = rivers.items[i];
        const RiverVertex& to = rivers.items[i + 1];
        for (const std::vector<LonLat>& piece : splitAtAntimeridian(lonLatOf(from), lonLatOf(to))) {
            if (!first)
                file.write(",");
            first = false;
            file.writeValue(nlohmann::ordered_json{{"type", "Feature"}, {"geometry", lineString(piece)},
                {"properties",
                    {{"segment", i / 2}, {"flow", jsonFloat(from.flow)}, {"downstreamFlow", jsonFloat(to.flow)}}}});
        }
    }
    file.write("]}\n");
    return file.finish(reason);
}

nlohmann::ordered_json RiversWriter::description(const RunProducts& products) const
{
    return {
        {"format", "GeoJSON (RFC 7946), one LineString Feature per river segment, split at the antimeridian"},
        {"segments", products.params.riverList.count / 2},
        {"coordinates", "longitude, latitude in degrees"},
        {"properties",
            {{"segment", "number of the segment, shared by the two pieces of a split segment"},
                {"flow", "water flow of the river point, elevation units per turn"},
                {"downstreamFlow", "water flow of the point the river runs to"}}},
    };
}
