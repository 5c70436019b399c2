/*
 * Builds the JSON document that describes a run and writes it to a file.
 * PlanetJsonWriter::document assembles it from the finished RunProducts: the helpers above it turn
 * the request, the projection and the planet's parameters into sections, and the lattice text is
 * fixed. Everything is ordered_json, so keys appear in the order they are added here. The engine
 * variant decides the units of the heights, and statisticsOf and unitsOf must agree on that
 * choice, since one gives the numbers and the other explains them.
 */
#include "PlanetJsonWriter.h"

#include <cmath>

#include "JsonFile.h"
#include "Projection.h"
#include "Version.h"
#include "Writers.h"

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
    // Only a box or a ring adds coordinates; with another shape the source stands without them.
    if (region.shape() == MapRegion::Shape::Box) {
        const GeoBounds b = region.bounds();
        // A list of plain numbers becomes a JSON array, whereas the lists of key and value pairs
        // further down become objects.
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
    nlohmann::ordered_json settings = {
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
    // The relief is a setting of the world variant alone, so other variants leave the key out
    // instead of giving a number without effect.
    if (request.variant == EngineVariant::World)
        settings["reliefMetres"] = jsonFloat(request.reliefMetres);
    return settings;
}

// The figures of the console's summary line, under the same names; the
// world variant gives its heights in metres above sea level.
nlohmann::ordered_json statisticsOf(const PlanetParams& params)
{
    const bool metres = params.variant == EngineVariant::World;
    const auto height = [&](float elevation) { return metres ? elevationMetres(elevation, params) : elevation; };
    // A step is a difference between heights, so it is only scaled, without the sea level's
    // offset. Example: with a relief of 8000 m, a peak at 0.9 and the sea at 0.5, a step of 0.01
    // becomes 0.01 * 8000 / 0.4 = 200 m.
    const float step = metres ? params.tileElevDiff * (params.reliefMetres / (params.elevationHigh - params.seaLevel))
                              : params.tileElevDiff;
    return {
        {"elevationLow", jsonFloat(height(params.elevationLow))},
        {"elevationHigh", jsonFloat(height(params.elevationHigh))},
        {"seaLevel", jsonFloat(height(params.seaLevel))},
        {"waterFlowing", jsonFloat(params.waterFlowing)},
        {"rainfall", jsonFloat(params.rainfall)},
        {"temperatureLow", jsonFloat(params.temperatureLow)},
        {"temperatureHigh", jsonFloat(params.temperatureHigh)},
        {"tileElevDiff", jsonFloat(metres && !std::isfinite(step) ? 0.0f : step)},
    };
}

// The texts name keys of other sections, such as statistics.seaLevel and settings.reliefMetres, so
// a key renamed there has to be renamed here too.
nlohmann::ordered_json unitsOf(EngineVariant variant)
{
    nlohmann::ordered_json units = {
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
    if (variant == EngineVariant::World) {
        // Assigning to a key that exists replaces its text and keeps its place in the order. Water
        // depth and soil are not replaced: they stay in elevation units for the world variant too.
        units["elevation"] = "metres above sea level (statistics.seaLevel is 0): the highest peak at "
                             "settings.reliefMetres, the deepest sea in proportion; elevationLow..elevationHigh "
                             "and tileElevDiff in metres";
        units["waterFlow"] = "the rain of so many weather-grid cells (257 a diamond edge), in elevation units of "
                             "water per climate turn, drained through the point";
    }
    return units;
}

} // namespace

// Lists the files as products.files has them at the time of the call, so a file added later is
// missing both from "files" and from the formats derived from the same list. Example for the
// lattice: on a 360 x 180 map the first column is centred at -179.5 degrees and the top row at
// 89.5.
nlohmann::ordered_json PlanetJsonWriter::document(const RunProducts& products)
{
    return {
        {"program", {{"name", "geoweave"}, {"version", geoweaveVersion()}}},
        {"settings", settings(products)},
        {"statistics", statisticsOf(products.params)},
        {"units", unitsOf(products.params.variant)},
        {"lattice",
            {{"description",
                 "data files (heightmap, GeoTIFF) divide the globe into width x height cells of 360 / width by "
                 "180 / height degrees, each sampled at its centre"},
                {"longitude", "-180 + 360 * (column + 0.5) / width degrees, column 0 at the left (west)"},
                {"latitude", "90 - 180 * (row + 0.5) / height degrees, row 0 at the top (north)"}}},
        {"files", products.files},
        {"formats", formatsDescribed(products.files)},
    };
}

// Static and separate from document, so the settings can be had without building the rest.
nlohmann::ordered_json PlanetJsonWriter::settings(const RunProducts& products)
{
    return settingsOf(products.request, products.projection);
}

bool PlanetJsonWriter::write(const std::string& path, const RunProducts& products, std::string& reason) const
{
    return writeJsonFile(path, document(products), 2, reason);
}

double PlanetJsonWriter::bytesNeeded(const MapRequest&, const WritingPlan&) const
{
    // A flat allowance: neither the map's size nor the plan changes it.
    return 64 * 1024; // a document of a few kilobytes and its text
}

nlohmann::ordered_json PlanetJsonWriter::description(const RunProducts&) const
{
    return {{"format", "JSON"}, {"content", "this description"}};
}
