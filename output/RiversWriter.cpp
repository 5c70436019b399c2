/*
 * Turns the linked rivers of a finished planet into GeoJSON text, one Feature at a time. For each
 * source segment the chain down to the river's end is walked twice: first to gather length,
 * largest flow, last segment and whether the antimeridian is crossed, then to write the points.
 * The first walk must come first, since the geometry's type is written before its coordinates. The
 * writer keeps no state, so writing and describing each build their own network.
 */
#include "RiversWriter.h"

#include <algorithm>
#include <cmath>

#include "GeoCoordinates.h"
#include "JsonFile.h"
#include "RiverNetwork.h"

namespace {

// The radius is also spelled out in the text description() returns; the two must change together.
constexpr double EarthRadiusKm = 6371.0;
constexpr double RadiansPerDegree = 3.14159265358979323846 / 180.0;

LonLat lonLatOf(const RiverVertex& vertex)
{
    return {lonDegrees(vertex.lonFraction), latDegrees(vertex.latFraction)};
}

// What the properties need, found by one walk down the river.
struct RiverSummary {
    int lastSegment = 0;
    double lengthKm = 0.0;
    float maxFlow = 0.0f;
    bool crossesAntimeridian = false;
};

// The source must be a kept segment that nothing flows into; started further down, the walk would
// miss the upper part of the river.
RiverSummary summarise(const RiverNetwork& network, const GrowList<RiverVertex>& list, int source)
{
    RiverSummary summary;
    double length = 0.0;
    LonLat from = lonLatOf(list[2 * source]);
    for (int k = source; k >= 0; k = network.nextOnRiver(k)) {
        const LonLat to = lonLatOf(list[2 * k + 1]);
        length += greatCircleKm(from, to);
        summary.crossesAntimeridian = summary.crossesAntimeridian || antimeridianCrossing(from, to).has_value();
        // Only the flow at each segment's start counts. The last end point of a tributary lies on
        // the river it joins, whose larger flow must not be credited to the tributary.
        summary.maxFlow = std::max(summary.maxFlow, list[2 * k].flow);
        summary.lastSegment = k;
        from = to;
    }
    // Rounded to three decimals, a metre: 12.34567 km becomes 12345.67, then 12346, then 12.346.
    // Rounding the sum once keeps errors from adding up over the segments.
    summary.lengthKm = std::round(length * 1000.0) / 1000.0;
    return summary;
}

void writePoint(JsonFileStream& file, LonLat p)
{
    file.writeValue(nlohmann::ordered_json::array({p.lonDegrees, p.latDegrees}));
}

// The river's points from its source down, cut at the antimeridian.
void writeGeometry(
    JsonFileStream& file, const RiverNetwork& network, const GrowList<RiverVertex>& list, int source, bool multi)
{
    // A MultiLineString opens one bracket more, closed again at the end. The flag must come from
    // summarise() for the same source: a cut writes "],[", which would break the nesting of a
    // LineString.
    file.write(multi ? R"({"type":"MultiLineString","coordinates":[[)" : R"({"type":"LineString","coordinates":[)");
    LonLat from = lonLatOf(list[2 * source]);
    writePoint(file, from);
    for (int k = source; k >= 0; k = network.nextOnRiver(k)) {
        const LonLat to = lonLatOf(list[2 * k + 1]);
        if (const std::optional<LonLat> cut = antimeridianCrossing(from, to)) {
            file.write(",");
            writePoint(file, *cut);
            file.write("],[");
            writePoint(file, {-cut->lonDegrees, cut->latDegrees});
        }
        file.write(",");
        writePoint(file, to);
        from = to;
    }
    file.write(multi ? "]]}" : "]}");
}

} // namespace

std::optional<LonLat> antimeridianCrossing(LonLat a, LonLat b)
{
    // Worked westward: from (-179, 10) to (179, 12) the step is 358, so the edge is -180 and b
    // unwraps to -181. Then t = -1 / -2 = 0.5 and the latitude is 11. A step of exactly 180 counts
    // as no crossing.
    const double step = b.lonDegrees - a.lonDegrees;
    if (std::fabs(step) <= 180.0)
        return std::nullopt;
    // Going east from a when b lies far west (and the other way round).
    const double edge = step < 0.0 ? 180.0 : -180.0;
    const double unwrappedB = step < 0.0 ? b.lonDegrees + 360.0 : b.lonDegrees - 360.0;
    const double t = (edge - a.lonDegrees) / (unwrappedB - a.lonDegrees);
    return LonLat{edge, a.latDegrees + t * (b.latDegrees - a.latDegrees)};
}

double greatCircleKm(LonLat a, LonLat b)
{
    // Haversine: well conditioned for the short steps between neighbours.
    const double lat1 = a.latDegrees * RadiansPerDegree;
    const double lat2 = b.latDegrees * RadiansPerDegree;
    const double sinHalfLat = std::sin((lat2 - lat1) * 0.5);
    // The longitudes need no unwrapping at the antimeridian: 179 and -179 differ by 358 degrees,
    // and the sine of half that, 179 degrees, has the same size as the sine of 1 degree.
    const double sinHalfLon = std::sin((b.lonDegrees - a.lonDegrees) * RadiansPerDegree * 0.5);
    const double h = sinHalfLat * sinHalfLat + std::cos(lat1) * std::cos(lat2) * sinHalfLon * sinHalfLon;
    // Rounding can lift h just above 1 for nearly opposite points, where asin would give NaN.
    return 2.0 * EarthRadiusKm * std::asin(std::sqrt(std::min(h, 1.0)));
}

bool RiversWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    RiverNetwork network;
    // Built before the file is opened, so a failure here touches nothing at the path.
    if (!network.build(products.planet, reason))
        return false;
    // River by river, never the whole collection at once: a large planet
    // has millions of points, whose tree would take gigabytes. The text is
    // that of the collection dumped whole on one line.
    JsonFileStream file;
    if (!file.open(path, reason))
        return false;
    file.write(R"({"type":"FeatureCollection","features":[)");
    const GrowList<RiverVertex>& list = products.planet.params().riverList;
    bool first = true;
    for (int source = 0; source < network.segmentCount(); ++source) {
        if (!network.isSource(source))
            continue;
        const RiverSummary summary = summarise(network, list, source);
        // The walk stops where another branch carries the river on, yet that last segment may
        // still flow into a kept one. That segment's river is the one joined; -1 means a mouth,
        // written as null.
        const int joins = network.downstreamOf(summary.lastSegment);
        file.write(first ? R"({"type":"Feature","geometry":)" : R"(,{"type":"Feature","geometry":)");
        first = false;
        writeGeometry(file, network, list, source, summary.crossesAntimeridian);
        file.write(R"(,"properties":)");
        // The order is read at the last segment because it can rise on the way down, while the
        // mouth is the same along the whole chain and can be read at the source.
        file.writeValue(nlohmann::ordered_json{{"id", network.riverOf(source)},
            {"order", network.orderOf(summary.lastSegment)}, {"length_km", summary.lengthKm},
            {"maxFlow", jsonFloat(summary.maxFlow)}, {"mouth", mouthName(network.mouthOf(source))},
            {"tributaryOf", joins >= 0 ? nlohmann::ordered_json(network.riverOf(joins)) : nullptr}});
        file.write("}");
    }
    file.write("]}\n");
    return file.finish(reason);
}

double RiversWriter::bytesNeeded(const MapRequest& request, const WritingPlan&) const
{
    const double segments = FinishedPlanet::riverSegmentsAtMost(
        Planet::gridSizeFor(request.mapWidth, request.zoom), request.riverFraction);
    // The network's arrays, one feature's text at a time and the file's buffer.
    return RiverNetwork::bytesNeeded(segments) + 64 * 1024;
}

nlohmann::ordered_json RiversWriter::description(const RunProducts& products) const
{
    RiverNetwork network;
    std::string reason;
    const bool built = network.build(products.planet, reason);
    // A failed build gives null rather than 0, which would claim a planet without rivers. The
    // segment total comes straight from the river list and is known either way.
    const auto count = [built](int n) { return built ? nlohmann::ordered_json(n) : nlohmann::ordered_json(nullptr); };
    return {
        {"format",
            "GeoJSON (RFC 7946), one Feature per river from its source down: a LineString, or a "
            "MultiLineString where it is cut at the antimeridian"},
        {"rivers", count(network.riverCount())},
        {"segments", products.planet.params().riverList.count / 2},
        {"leftOut",
            {{"segments", count(network.leftOutCount())},
                {"why", "both ends below sea level: water along a coast, not a river"}}},
        {"coordinates", "longitude, latitude in degrees"},
        {"properties",
            {{"id", "river number, 1 up, in the order of the rivers' sources along the grid"},
                {"order", "Strahler order where the river ends"},
                {"length_km", "great-circle length on a sphere of radius 6371 km"},
                {"maxFlow", "largest water flow of its river points, elevation units per turn"},
                {"mouth", "sea, lake or sink: where its water ends up"},
                {"tributaryOf", "id of the river it joins, or null"}}},
        {"segmentsRebuilt",
            "drop the two cut points at every join of a MultiLineString's parts; then every consecutive pair of "
            "points of a feature is one river segment, from river point to lowest neighbour"},
    };
}
