#include "PlanetJsonWriter.h"

#include "JsonFile.h"
#include "Projection.h"
#include "Version.h"

namespace {

// The part of the sphere the colour maps show: "whole", the asked
// "bounds", or the projection's "default" region with the rule that chose
// it; a box as [west, south, east, north] degrees (west > east: across the
// antimeridian), a ring by its centre [lon, lat] and distances.
nlohmann::ordered_json regionOf(const MapRegion& region)
{
    nlohmann::ordered_json json;
    json["source"] = region.source() == MapRegion::Source::Whole ? "whole"
        : region.source() == MapRegion::Source::Asked            ? "bounds"
                                                                 : "default";
    if (region.shape() == MapRegion::Shape::Box) {
        const GeoBounds b = region.bounds();
        json["bounds"] = {b.west, b.south, b.east, b.north};
    } else if (region.shape() == MapRegion::Shape::Ring) {
        json["centre"] = {region.centre().lonDegrees, region.centre().latDegrees};
        json["nearDegrees"] = region.nearDegrees();
        json["farDegrees"] = region.farDegrees();
    }
    if (region.source() == MapRegion::Source::Default)
        json["rule"] = region.rule();
    return json;
}

nlohmann::ordered_json settingsOf(const MapRequest& request, const Projection& projection)
{
    return {
        {"seed", request.seed},
        {"width", request.mapWidth},
        {"height", request.mapHeight},
        {"zoom", jsonFloat(request.zoom)},
        {"seaFraction", jsonFloat(request.seaFraction)},
        {"riverFraction", jsonFloat(request.riverFraction)},
        {"turns", request.turns},
        {"ratio", jsonFloat(request.ratio)},
        {"shareCap", jsonFloat(request.shareCap)},
        {"moistureDraw", jsonFloat(request.moistureDraw)},
        {"altitudeShading", jsonFloat(request.altShadeMul)},
        {"variant", variantName(request.variant)},
        {"projection",
            {{"name", projection.name()}, {"definition", projection.definition()},
                {"region", regionOf(projection.region())}}},
    };
}

// The figures of the console's summary line, under the same names.
nlohmann::ordered_json statisticsOf(const PlanetParams& params)
{
    return {
        {"elevationLow", jsonFloat(params.elevationLow)},
        {"elevationHigh", jsonFloat(params.elevationHigh)},
        {"seaLevel", jsonFloat(params.seaLevel)},
        {"waterFlowing", jsonFloat(params.waterFlowing)},
        {"rainfall", jsonFloat(params.rainfall)},
        {"temperatureLow", jsonFloat(params.temperatureLow)},
        {"temperatureHigh", jsonFloat(params.temperatureHigh)},
        {"tileElevDiff", jsonFloat(params.tileElevDiff)},
    };
}

nlohmann::ordered_json unitsOf()
{
    return {
        {"elevation",
            "elevation units: the planet's own height scale, sea level at statistics.seaLevel; "
            "elevationLow..elevationHigh is the rock's range"},
        {"temperature",
            "degrees Celsius, as the engine computes them (40 at the equator at sea level, -20 at the "
            "poles, moved by the fractal offset; high ground tends to -40); no conversion"},
        {"moisture", "fraction 0..1 of saturated air"},
        {"rainfall", "moisture units: one unit is 1/10000 elevation unit of water"},
        {"waterDepth", "elevation units"},
        {"waterFlow", "elevation units of water per climate turn"},
        {"soil", "elevation units, 0..0.05"},
    };
}

} // namespace

nlohmann::ordered_json PlanetJsonWriter::document(const RunProducts& products)
{
    return {
        {"program", {{"name", "geoweave"}, {"version", geoweaveVersion()}}},
        {"settings", settings(products)},
        {"statistics", statisticsOf(products.params)},
        {"units", unitsOf()},
        {"lattice",
            {{"description",
                 "data files (heightmap, GeoTIFF) divide the globe into width x height cells of 360 / width by "
                 "180 / height degrees, each sampled at its centre"},
                {"longitude", "-180 + 360 * (column + 0.5) / width degrees, column 0 at the left (west)"},
                {"latitude", "90 - 180 * (row + 0.5) / height degrees, row 0 at the top (north)"}}},
        {"files", products.files},
    };
}

nlohmann::ordered_json PlanetJsonWriter::settings(const RunProducts& products)
{
    return settingsOf(products.request, products.projection);
}

bool PlanetJsonWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    return writeJsonFile(path, document(products), 2, reason);
}

double PlanetJsonWriter::bytesNeeded(const MapRequest&, int) const
{
    return 64 * 1024; // a document of a few kilobytes and its text
}

nlohmann::ordered_json PlanetJsonWriter::description(const RunProducts&) const
{
    return {{"format", "JSON"}, {"content", "this description"}};
}
