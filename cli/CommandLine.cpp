// Options through CLI11. Every value is checked here, so a run only starts
// with settings the engine and the writers accept. The planet settings keep
// GeoweaveTest's defaults and its single-precision arithmetic (land and river
// percentages divided by 100 in float), so the same values give the same
// planet.
#include "CommandLine.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include <CLI/CLI.hpp>

#include "PrintableText.h"
#include "Projection.h"
#include "ProjectionNames.h"
#include "ProjectionOption.h"
#include "Version.h"
#include "Writers.h"

namespace {

// Default turns of the world variant's weather.
constexpr int WorldTurns = 30;

const char* const Examples = "Examples:\n"
                             "  geoweave --out planet                      the default planet, every format but BMP\n"
                             "  geoweave --seed 42 --width 2048 --out big  a larger map of another planet\n"
                             "  geoweave --land 40 --rivers 10 --turns 20  more land, more rivers, more climate\n"
                             "  geoweave --formats heightmap,json --quiet  only the heightmap and planet.json\n"
                             "  geoweave --projection mollweide            an equal-area world map\n"
                             "  geoweave --projection orthographic:30,-40  a globe seen from above 30 N, 40 W\n"
                             "  geoweave --projection '+proj=eqearth +lon_0=150'  any PROJ string\n"
                             "  geoweave --projection EPSG:3035 --bounds -30,30,50,75  Europe, from a CRS code\n"
                             "  geoweave --bounds 160,-50,-170,-30 --width 1024  a close-up across the antimeridian\n"
                             "\nRegions: without --bounds a map shows the whole sphere, except where that is\n"
                             "infinite or mostly the blown-up far side: Mercator latitudes -85.0511..85.0511\n"
                             "(as web maps); transverse Mercator within 85.0511 degrees of its central\n"
                             "meridian; stereographic the hemisphere around its centre; gnomonic within 60\n"
                             "degrees of its centre; polar azimuthal equidistant and Lambert azimuthal their\n"
                             "pole's hemisphere; conics (lcc, eqdc, aea) their standard parallels widened by\n"
                             "30 degrees.\n";

// Every option takes a value; an empty one would otherwise read as 0 or as
// the default, silently.
const CLI::Validator NotEmpty(
    [](std::string& text) { return text.empty() ? std::string("empty value") : std::string(); }, "");

// Checked before any range: NaN passes every comparison, so a range alone
// lets it through.
const CLI::Validator Finite(
    [](std::string& text) {
        const double value = std::strtod(text.c_str(), nullptr);
        return std::isfinite(static_cast<float>(value)) ? std::string() : "Value " + text + " is not a finite number";
    },
    "FINITE");

const CLI::Validator Positive(
    [](std::string& text) {
        const double value = std::strtod(text.c_str(), nullptr);
        return static_cast<float>(value) > 0.0f && std::isfinite(static_cast<float>(value))
            ? std::string()
            : "Value " + text + " must be a positive number";
    },
    "POSITIVE");

bool readFormats(const std::string& list, std::vector<OutputFormat>& formats, std::string& reason)
{
    std::stringstream items(list);
    std::string name;
    while (std::getline(items, name, ',')) {
        const std::optional<OutputFormat> format = formatNamed(name);
        if (!format) {
            reason = "--formats: unknown format \"" + name
                + "\" (choose from png, bmp, heightmap, geotiff, "
                  "geojson, json)";
            return false;
        }
        formats.push_back(*format);
    }
    if (formats.empty()) {
        reason = "--formats: \"" + list + "\" names no format";
        return false;
    }
    return true;
}

CommandLine parseOptions(int argc, char** argv)
{
    CommandLine line;
    MapRequest& map = line.request.map;

    CLI::App app("geoweave: generates a planet and writes its maps and data", "geoweave");
    app.footer(Examples);
    app.set_version_flag("--version", geoweaveVersion());
    app.option_defaults()->always_capture_default();

    std::int64_t seed = map.seed;
    double land = 25.0;
    double rivers = 5.0;
    double zoom = 1.0;
    double ratio = 0.2;
    double shareCap = 0.2;
    double altitudeShading = 1.0;
    std::string variant = "world";
    double relief = 8000.0;
    std::string projection = "equirectangular";
    std::string folder = "planet";
    std::string formatList = "png,heightmap,geotiff,geojson,html,json";
    std::string bounds;

    // Every option goes through here, so that none takes an empty value.
    const auto option = [&app](const char* name, auto& value, const std::string& description) {
        return app.add_option(name, value, description)->check(NotEmpty);
    };
    option("--seed", seed, "Seed of the random source; the same seed gives the same planet")
        ->check(CLI::Range(static_cast<std::int64_t>(0), static_cast<std::int64_t>(UINT32_MAX)));
    option("--width", map.mapWidth,
        "Map width in pixels; the data files are half as high, the colour maps take their projection's shape")
        ->check(CLI::Range(4, INT_MAX));
    option("--zoom", zoom, "Higher numbers give fewer surface points (much faster)")->check(Positive);
    option("--land", land, "Percentage of the surface that is land")->check(Finite)->check(CLI::Range(0.0, 100.0));
    option("--rivers", rivers,
        "Percentage of the land points with rivers; for the world variant a river density, 5 the default, "
        "0 none")
        ->check(Finite)
        ->check(CLI::Range(0.0, 100.0));
    option("--turns", map.turns,
        "Number of climate turns (default: 10 for console and desktop, " + std::to_string(WorldTurns) + " for world)")
        ->check(CLI::Range(1, INT_MAX))
        ->capture_default_str()
        ->default_str("");
    option("--relief", relief, "World variant: height of the highest peak above sea level in metres")
        ->check(Finite)
        ->check(Positive);
    option("--ratio", ratio, "Spread of the first elevations; higher values give more continents")->check(Finite);
    option("--share-cap", shareCap, "Cap of the fractal displacement: continents 1.0, islands 0.2")->check(Positive);
    option("--altitude-shading", altitudeShading, "Multiplier of the relief shading")->check(Finite);
    option("--variant", variant,
        "Engine variant: geoweave's own (world: the same planet at every width), that of GeoweaveTest (console) "
        "or of Terravox (desktop)")
        ->check(CLI::IsMember({"world", "console", "desktop"}));
    option("--projection", projection,
        std::string("Projection of the colour maps (the data files are always longitude/latitude): ")
            + projectionChoices());
    app.add_option("--bounds", bounds,
           "Region of the colour maps, WEST,SOUTH,EAST,NORTH in degrees (WEST greater than EAST: across the "
           "antimeridian), drawn at --width; without it the whole map or the projection's default region")
        ->check(NotEmpty)
        ->allow_extra_args(false);
    option("--out", folder, "Output folder, created when missing");
    option("--formats", formatList, "Comma list of png, bmp, heightmap, geotiff, geojson, html, json");
    app.add_flag("--quiet", line.quiet, "No progress bar and no list of files");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        line.outcome = CommandLine::Outcome::Exit;
        return line;
    } catch (const CLI::CallForVersion&) {
        std::printf("geoweave %s\n", geoweaveVersion());
        line.outcome = CommandLine::Outcome::Exit;
        return line;
    } catch (const CLI::ParseError& error) {
        line.outcome = CommandLine::Outcome::BadInput;
        line.reason = error.what();
        return line;
    }

    map.seed = static_cast<std::uint32_t>(seed);
    map.mapHeight = map.mapWidth / 2;
    map.zoom = static_cast<float>(zoom);
    map.seaFraction = 1.0f - static_cast<float>(land) / 100.0f;
    map.riverFraction = static_cast<float>(rivers) / 100.0f;
    map.ratio = static_cast<float>(ratio);
    map.shareCap = static_cast<float>(shareCap);
    map.altShadeMul = static_cast<float>(altitudeShading);
    map.variant = variant == "desktop" ? EngineVariant::Desktop
        : variant == "world"           ? EngineVariant::World
                                       : EngineVariant::Console;
    // The world variant's weather needs more turns to carry the air across
    // the continents (WorldWeather.cpp); a given --turns is kept as given.
    if (map.variant == EngineVariant::World && app.count("--turns") == 0)
        map.turns = WorldTurns;
    map.reliefMetres = static_cast<float>(relief);

    std::vector<OutputFormat> formats;
    if (!applyProjection(projection, bounds, map, line.reason) || !readFormats(formatList, formats, line.reason)) {
        line.outcome = CommandLine::Outcome::BadInput;
        return line;
    }
    line.request.writers = writersFor(formats);
    line.request.folder = folder;
    return line;
}

} // namespace

CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line = parseOptions(argc, argv);
    // Messages repeat the values they refuse, which may hold any bytes; the
    // reason stays one line of text.
    line.reason = printableText(line.reason);
    return line;
}

CommandLine readCommandLine(int argc, char** argv)
{
    CommandLine line = parseCommandLine(argc, argv);
    if (line.outcome != CommandLine::Outcome::Run)
        return line;
    line.reason = printableText(prepareOutputFolder(line.request.folder));
    if (!line.reason.empty())
        line.outcome = CommandLine::Outcome::BadInput;
    return line;
}
