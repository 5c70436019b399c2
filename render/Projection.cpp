// The projection factory: friendly names, the built-in equirectangular map,
// and what every projection shares.
//
// A friendly name is replaced by its PROJ string before anything else, so
// "mollweide" and "+proj=moll" are the same map; "orthographic:30,-40" is
// "+proj=ortho +lat_0=30 +lon_0=-40". Anything else that is not the
// equirectangular map goes to PROJ as it is (ProjProjection.cpp).
#include <charconv>
#include <cmath>
#include <optional>

#include "PrintableText.h"
#include "ProjDefinition.h"
#include "ProjProjection.h"
#include "Projection.h"
#include "ProjectionNames.h"

namespace {

constexpr const char* EquirectangularName = "equirectangular";
constexpr const char* OrthographicName = "orthographic";

// Plane units are degrees: x is the longitude, y the latitude.
class EquirectangularTransform final : public ProjectionTransform {
public:
    void toLonLat(double* x, double* y, std::size_t count, std::uint8_t* onMap) override
    {
        for (std::size_t i = 0; i < count; ++i)
            onMap[i] = std::fabs(x[i]) <= 180.0 && std::fabs(y[i]) <= 90.0;
    }
    void toPlane(double*, double*, std::size_t count, std::uint8_t* shown) override
    {
        for (std::size_t i = 0; i < count; ++i)
            shown[i] = 1;
    }
};

class EquirectangularProjection final : public Projection {
public:
    explicit EquirectangularProjection(const std::string& name)
        : Projection(name, EquirectangularName, PlaneExtent{-180.0, 180.0, -90.0, 90.0})
    {
    }
    bool isEquirectangular() const override { return true; }
    int mapHeight(int width) const override { return width > 0 ? width / 2 : 0; }
    std::unique_ptr<ProjectionTransform> newTransform() const override
    {
        return std::make_unique<EquirectangularTransform>();
    }
};

// Longitude and latitude of a box, drawn like any projected map: plane
// units are degrees, x running east from the box's west edge without a
// break, so a box across the antimeridian (170 to -170) is x = 170..190.
class RegionalEquirectangularTransform final : public ProjectionTransform {
public:
    explicit RegionalEquirectangularTransform(const MapRegion& box)
        : region(box)
        , west(box.bounds().west)
    {
    }
    void toLonLat(double* x, double* y, std::size_t count, std::uint8_t* onMap) override
    {
        for (std::size_t i = 0; i < count; ++i) {
            x[i] = x[i] > 180.0 ? x[i] - 360.0 * std::floor((x[i] + 180.0) / 360.0) : x[i];
            onMap[i] = std::fabs(x[i]) <= 180.0 && std::fabs(y[i]) <= 90.0 && region.contains(x[i], y[i]);
        }
    }
    void toPlane(double* lonDegrees, double* latDegrees, std::size_t count, std::uint8_t* shown) override
    {
        for (std::size_t i = 0; i < count; ++i) {
            shown[i] = std::isfinite(lonDegrees[i]) && region.contains(lonDegrees[i], latDegrees[i]);
            const double east = lonDegrees[i] - west;
            lonDegrees[i] = west + (east - 360.0 * std::floor(east / 360.0));
        }
    }

private:
    MapRegion region;
    double west;
};

class RegionalEquirectangularProjection final : public Projection {
public:
    RegionalEquirectangularProjection(const std::string& name, const GeoBounds& bounds, const PlaneExtent& extent)
        : Projection(name, EquirectangularName, extent, MapRegion::asked(bounds))
    {
    }
    bool isEquirectangular() const override { return false; }
    std::unique_ptr<ProjectionTransform> newTransform() const override
    {
        return std::make_unique<RegionalEquirectangularTransform>(region());
    }
};

std::unique_ptr<Projection> makeEquirectangular(
    const std::string& name, const std::optional<GeoBounds>& bounds, std::string& error)
{
    if (!bounds)
        return std::make_unique<EquirectangularProjection>(name);
    const double span = bounds->east - bounds->west;
    const PlaneExtent extent{
        bounds->west, bounds->west + (span > 0.0 ? span : span + 360.0), bounds->south, bounds->north};
    if (!drawableExtent(extent, "projection \"" + name + "\"", error))
        return nullptr;
    return std::make_unique<RegionalEquirectangularProjection>(name, *bounds, extent);
}

// A whole number of degrees or a decimal, nothing else around it.
bool parseDegrees(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && stop == end && std::isfinite(value);
}

std::string quoted(const std::string& spec)
{
    return "projection \"" + printableText(spec) + "\"";
}

// "orthographic:LAT,LON" to its PROJ string; false with a message when the
// centre is not two numbers in range.
bool orthographicDefinition(const std::string& spec, std::string& definition, std::string& error)
{
    const std::string centre = spec.substr(std::string(OrthographicName).size() + 1);
    const std::size_t comma = centre.find(',');
    double lat = 0.0;
    double lon = 0.0;
    if (comma == std::string::npos || !parseDegrees(centre.substr(0, comma), lat)
        || !parseDegrees(centre.substr(comma + 1), lon)) {
        error = quoted(spec) + ": the centre must be LAT,LON in degrees, e.g. orthographic:30,-40";
        return false;
    }
    if (lat < -90.0 || lat > 90.0 || lon < -180.0 || lon > 180.0) {
        error = quoted(spec) + ": the centre's latitude must lie within -90..90 and its longitude within -180..180";
        return false;
    }
    definition = "+proj=ortho +lat_0=" + centre.substr(0, comma) + " +lon_0=" + centre.substr(comma + 1);
    return true;
}

} // namespace

bool ProjectionTransform::toLonLat(double x, double y, LonLat& out)
{
    std::uint8_t onMap = 0;
    toLonLat(&x, &y, 1, &onMap);
    out = {x, y};
    return onMap != 0;
}

bool ProjectionTransform::toPlane(const LonLat& point, double& x, double& y)
{
    std::uint8_t shown = 0;
    x = point.lonDegrees;
    y = point.latDegrees;
    toPlane(&x, &y, 1, &shown);
    return shown != 0;
}

int Projection::mapHeight(int width) const
{
    if (width <= 0)
        return 0;
    const double rows = std::round(static_cast<double>(width) * (box.north - box.south) / (box.east - box.west));
    // Written so that NaN (an extent of no finite size) gives 1 row, not a
    // cast of NaN to int.
    if (!(rows >= 1.0))
        return 1;
    return rows > 2147483647.0 ? 2147483647 : static_cast<int>(rows);
}

std::unique_ptr<Projection> makeProjection(const std::string& spec, std::string& error)
{
    return makeProjection(spec, std::nullopt, error);
}

std::unique_ptr<Projection> makeProjection(
    const std::string& spec, const std::optional<GeoBounds>& bounds, std::string& error)
{
    error.clear();
    if (!isUtf8(spec)) {
        error = quoted(spec) + ": not UTF-8 text";
        return nullptr;
    }
    if (spec.empty() || spec == EquirectangularName)
        return makeEquirectangular(spec.empty() ? EquirectangularName : spec, bounds, error);
    std::string definition = spec;
    bool friendly = false;
    for (const ProjectionName& f : ProjectionNames) {
        if (spec == f.name) {
            definition = f.definition;
            friendly = true;
        }
    }
    if (spec.rfind(std::string(OrthographicName) + ":", 0) == 0) {
        if (!orthographicDefinition(spec, definition, error))
            return nullptr;
        friendly = true;
    }
    ProjDefinition resolved;
    std::string reason;
    if (!resolveProjDefinition(definition, resolved, reason)) {
        error = printableText(quoted(spec) + ": " + reason);
        return nullptr;
    }
    std::unique_ptr<Projection> projection = resolved.geographic
        ? makeEquirectangular(spec, bounds, error)
        : makeProjProjection(spec, resolved.definition, bounds ? &*bounds : nullptr, error);
    // A word PROJ does not know, or knows only as the start of some other
    // object's name, is more likely a misspelt name than a PROJ string; a
    // code (AUTHORITY:CODE) keeps PROJ's own words.
    if (!projection && !friendly && definition.find("proj=") == std::string::npos
        && definition.find(':') == std::string::npos
        && (error.find("PROJ refuses it") != std::string::npos
            || error.find("not a map projection") != std::string::npos))
        error = quoted(spec) + ": not a known projection; choose " + projectionChoices();
    // PROJ's own words may repeat the string's bytes; the message stays one
    // line of text.
    error = printableText(error);
    return projection;
}

std::unique_ptr<Projection> makeOrthographic(const LonLat& centre, std::string& error)
{
    error.clear();
    const std::string name = std::string(OrthographicName) + ":" + shortestDecimal(centre.latDegrees) + ","
        + shortestDecimal(centre.lonDegrees);
    std::string definition;
    if (!orthographicDefinition(name, definition, error))
        return nullptr;
    return makeProjProjectionOfExtent(name, definition, PlaneExtent{-1.0, 1.0, -1.0, 1.0}, error);
}
