// Regions of the sphere: reading --bounds, the test of a point, and the
// sample points the extent search projects.
#include "MapRegion.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr double RadiansPerDegree = 3.141592653589793 / 180.0;
constexpr double DegreesPerRadian = 180.0 / 3.141592653589793;
// Points on a region's edge count as inside it despite rounding.
constexpr double EdgeDegrees = 1e-9;

// value - 360 k in [0, 360).
double eastOf(double value)
{
    // The floor rounds towards minus infinity, so negative input lands in range too: -30 gives
    // floor(-0.083) = -1 and so 330.
    return value - 360.0 * std::floor(value / 360.0);
}

// value - 360 k in [-180, 180].
double wrapped(double value)
{
    // Values already in range pass unchanged, which keeps 180 as 180; the formula below would turn
    // it into -180. Beyond the range, 190 becomes eastOf(370) - 180 = -170.
    if (value >= -180.0 && value <= 180.0)
        return value;
    return eastOf(value + 180.0) - 180.0;
}

// Reads one whole item as a finite number. std::from_chars accepts neither leading spaces nor a
// plus sign, so both are taken off first.
bool readNumber(std::string text, double& value)
{
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos)
        return false;
    text = text.substr(first, last - first + 1);
    if (text[0] == '+')
        text.erase(0, 1);
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    // stop == end refuses trailing text such as "12x"; isfinite is needed because from_chars also
    // reads "inf" and "nan".
    return failure == std::errc() && stop == end && std::isfinite(value);
}

} // namespace

// Without a precision, to_chars writes the fewest digits that read back as the same double,
// whatever the locale.
std::string shortestDecimal(double value)
{
    std::array<char, 32> text{};
    const auto [end, failure] = std::to_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() ? std::string(text.data(), end) : std::string("nan");
}

// Writes bounds only on success and reason only on failure, so a refused text leaves the caller's
// region as it was.
bool parseBounds(const std::string& text, GeoBounds& bounds, std::string& reason)
{
    double numbers[4] = {};
    std::size_t start = 0;
    int count = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The count is tested first, so a fifth item is never written past the end of numbers. An
        // empty item fails in readNumber, and -1 sends either case to the message below.
        if (count == 4 || !readNumber(item, numbers[count])) {
            count = -1;
            break;
        }
        ++count;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (count != 4) {
        reason = "\"" + text + "\" is not WEST,SOUTH,EAST,NORTH: give four numbers in degrees, e.g. -30,20,60,70";
        return false;
    }
    const GeoBounds read{numbers[0], numbers[1], numbers[2], numbers[3]};
    if (std::fabs(read.west) > 180.0 || std::fabs(read.east) > 180.0) {
        reason = "\"" + text + "\": the longitudes WEST and EAST must lie within -180..180";
        return false;
    }
    if (std::fabs(read.south) > 90.0 || std::fabs(read.north) > 90.0) {
        reason = "\"" + text + "\": the latitudes SOUTH and NORTH must lie within -90..90";
        return false;
    }
    if (!(read.south < read.north)) {
        reason = "\"" + text + "\": SOUTH must be less than NORTH";
        return false;
    }
    // West may be greater than east: 170 to -170 is a box 20 degrees wide across the 180 meridian.
    // Equal longitudes and 180 to -180 both come to 0 here and are refused; only -180 to 180 means
    // the full circle.
    if (eastOf(read.east - read.west) == 0.0 && !(read.west == -180.0 && read.east == 180.0)) {
        reason = "\"" + text + "\": WEST and EAST are the same meridian, so the region is empty";
        return false;
    }
    bounds = read;
    return true;
}

// Writes the order parseBounds reads, with digits that give the same doubles back.
std::string boundsText(const GeoBounds& bounds)
{
    return shortestDecimal(bounds.west) + "," + shortestDecimal(bounds.south) + "," + shortestDecimal(bounds.east) + ","
        + shortestDecimal(bounds.north);
}

MapRegion MapRegion::whole()
{
    return MapRegion();
}

// Keeps the box as its west edge and an eastward width, so one that crosses the 180 meridian needs
// no special case later. Expects bounds that passed parseBounds.
MapRegion MapRegion::asked(const GeoBounds& bounds)
{
    MapRegion region;
    region.form = Shape::Box;
    region.origin = Source::Asked;
    region.west = bounds.west;
    region.span = eastOf(bounds.east - bounds.west);
    if (region.span == 0.0)
        region.span = 360.0; // -180..180, which parseBounds lets through
    region.south = bounds.south;
    region.north = bounds.north;
    return region;
}

MapRegion MapRegion::latitudeBand(double southDegrees, double northDegrees, std::string rule)
{
    MapRegion region;
    region.form = Shape::Box;
    region.origin = Source::Default;
    region.south = southDegrees;
    region.north = northDegrees;
    region.why = std::move(rule);
    return region;
}

// Distances are degrees of arc from centre; a nearDegrees of 0 makes the ring a full cap.
MapRegion MapRegion::ring(const LonLat& centre, double nearDegrees, double farDegrees, std::string rule)
{
    MapRegion region;
    region.form = Shape::Ring;
    region.origin = Source::Default;
    region.middle = centre;
    region.nearest = nearDegrees;
    region.farthest = farDegrees;
    region.why = std::move(rule);
    return region;
}

GeoBounds MapRegion::bounds() const
{
    if (span >= 360.0)
        return {-180.0, south, 180.0, north};
    // The east edge can pass 180: west 170 with span 20 gives 190, returned as -170, so east may
    // be less than west.
    return {west, south, wrapped(west + span), north};
}

bool MapRegion::contains(double lonDegrees, double latDegrees) const
{
    switch (form) {
    case Shape::Whole:
        return true;
    case Shape::Box: {
        if (latDegrees < south - EdgeDegrees || latDegrees > north + EdgeDegrees)
            return false;
        if (span >= 360.0)
            return true;
        const double east = eastOf(lonDegrees - west);
        // The second test catches points a rounding error west of the west edge, which eastOf
        // places just under 360 instead of just under 0.
        return east <= span + EdgeDegrees || east >= 360.0 - EdgeDegrees;
    }
    case Shape::Ring: {
        // The haversine distance, exact near 0 and 180 degrees alike.
        const double phi1 = middle.latDegrees * RadiansPerDegree;
        const double phi2 = latDegrees * RadiansPerDegree;
        const double sinHalfLat = std::sin(0.5 * (phi2 - phi1));
        const double sinHalfLon = std::sin(0.5 * (lonDegrees - middle.lonDegrees) * RadiansPerDegree);
        const double h = sinHalfLat * sinHalfLat + std::cos(phi1) * std::cos(phi2) * sinHalfLon * sinHalfLon;
        // Rounding can push h slightly outside 0..1, where the square root or asin would give NaN,
        // hence the clamp. Example: from (0, 0) to longitude 90 on the equator, h = 0.5 and the
        // distance is 90.
        const double distance = 2.0 * std::asin(std::sqrt(std::fmin(1.0, std::fmax(0.0, h)))) * DegreesPerRadian;
        return distance >= nearest - EdgeDegrees && distance <= farthest + EdgeDegrees;
    }
    }
    return true;
}

// Rows run from south to north, or from the ring's nearest to its farthest distance. The column is
// a double, so points between grid columns can be asked for as well.
LonLat MapRegion::samplePoint(int row, double column, double frameLongitude) const
{
    const int lastRow = SampleRows - 1;
    const int lastColumn = SampleColumns - 1;
    if (form == Shape::Ring) {
        // The row sets the distance and the column the bearing, clockwise from north; the last
        // column closes the circle at 360 degrees. Example: from (0, 0), distance 90 and bearing
        // 90 give sinPhi2 = 0 and lambda = 90 degrees, the point (90, 0).
        const double d = (nearest + (farthest - nearest) * row / lastRow) * RadiansPerDegree;
        const double bearing = 360.0 * column / lastColumn * RadiansPerDegree;
        const double phi1 = middle.latDegrees * RadiansPerDegree;
        const double sinPhi2 = std::sin(phi1) * std::cos(d) + std::cos(phi1) * std::sin(d) * std::cos(bearing);
        const double phi2 = std::asin(std::fmin(1.0, std::fmax(-1.0, sinPhi2)));
        const double lambda
            = std::atan2(std::sin(bearing) * std::sin(d) * std::cos(phi1), std::cos(d) - std::sin(phi1) * sinPhi2);
        return {wrapped(middle.lonDegrees + lambda * DegreesPerRadian), phi2 * DegreesPerRadian};
    }
    const double lat = south + (north - south) * row / lastRow;
    if (span < 360.0)
        return {west + span * column / lastColumn, lat};
    // Every longitude: the row runs round the projection's frame, its two
    // ends exactly 180 degrees from the central meridian, so that PROJ puts
    // them on the map's two edges; the points between are given as the same
    // meridians within -180..180.
    const double lon = (frameLongitude - 180.0) + 360.0 * column / lastColumn;
    // With frameLongitude 10 the ends are -170 and 190. Wrapping 190 would make it -170 as well,
    // and both ends would fall on the same map edge.
    return {column > 0.0 && column < lastColumn ? wrapped(lon) : lon, lat};
}
