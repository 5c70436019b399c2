#pragma once
// Geoweave as a library: make a planet from a seed and settings, read its
// statistics, data layers and rivers, draw its maps in any projection, and
// write the same files as the geoweave program.
//
//     geoweave::Settings settings;
//     settings.seed = 42;
//     settings.width = 1024;
//     geoweave::Planet planet = geoweave::generate(settings);
//     geoweave::Raster elevation = planet.layer("elevation");
//     geoweave::MapOptions options;
//     options.projection = "mollweide";
//     geoweave::Picture map = planet.map(options);
//     planet.write("out", {"png", "geotiff", "json"});
//
// Every call reports failure by throwing a geoweave::Error (a
// std::runtime_error); the library never ends the process. A planet is an
// immutable value that may be shared between threads, and any number of
// planets may be generated at once on different threads: each generation
// owns all of its state, and gives the same bytes as a lone one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the shared library exports; everything else in it stays hidden.
#define GEOWEAVE_API __attribute__((visibility("default")))

namespace geoweave {

// The library's version, "MAJOR.MINOR.PATCH", the same as the programs'.
GEOWEAVE_API const char* version();

// ---- Errors --------------------------------------------------------------

// Every failure the library reports.
class GEOWEAVE_API Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A setting or argument out of its range; setting() names it as in Settings
// ("width", "land", "projection", "formats", ...).
class GEOWEAVE_API SettingError : public Error {
public:
    SettingError(std::string setting, const std::string& message);
    const std::string& setting() const { return name; }

private:
    std::string name;
};

// The planet, its maps or its files do not fit in memory. When the check
// before the run refused it, bytesNeeded and bytesAvailable give the figures
// (0 when an allocation failed later).
class GEOWEAVE_API OutOfMemoryError : public Error {
public:
    OutOfMemoryError(const std::string& message, double needed, double available);
    double bytesNeeded() const { return needed; }
    double bytesAvailable() const { return available; }

private:
    double needed;
    double available;
};

// The progress callback asked to stop.
class GEOWEAVE_API CancelledError : public Error {
public:
    CancelledError();
};

// A file or folder could not be written: path() is the file or folder,
// reason() why, in the system's words ("Not a directory"), and
// errorNumber() the system's error code (ENOTDIR), or 0 when the failure
// has none, such as a library's own error; then reason() is its message. No
// file of the set is left half written.
class GEOWEAVE_API WriteError : public Error {
public:
    WriteError(const std::string& message, std::string path, std::string reason, int errorNumber = 0);
    const std::string& path() const { return file; }
    const std::string& reason() const { return why; }
    int errorNumber() const { return code; }

private:
    std::string file;
    std::string why;
    int code;
};

// ---- Settings ------------------------------------------------------------

// The engines: the console program's, the desktop program's, and the world
// engine (geoweave's default: the same planet at every width, elevations in
// metres above sea level, weather on a fixed grid).
enum class Variant { Console, Desktop, World };

// What a planet is made from; the defaults are the console program's planet
// (geoweave's own default is Variant::World with 30 turns). The same seed
// and settings always give the same planet.
struct Settings {
    std::uint32_t seed = 19800518;
    int width = 512;              // pixels of the maps and columns of the data lattice, at least 4
    double zoom = 1.0;            // > 0: grid detail is width / zoom; higher is coarser and faster
    double land = 25.0;           // percent of the surface above sea level, 0..100
    double rivers = 5.0;          // percent of the land points that carry rivers, 0..100
    int turns = 10;               // climate turns, at least 1
    double ratio = 0.2;           // spread of the first elevations, finite; higher gives more continents
    double shareCap = 0.2;        // > 0: cap of the fractal displacement (continents 1.0, islands 0.2)
    double altitudeShading = 1.0; // relief shading multiplier of the maps, finite
    Variant variant = Variant::Console;
    double relief = 8000.0; // World: metres of the highest peak above sea level, > 0
};

// Throws SettingError for the first setting out of range.
GEOWEAVE_API void validate(const Settings& settings);

// ---- Generation ----------------------------------------------------------

// Called on the generating thread with the share of the generation done
// (0..1, never falling) and the stage's name ("Creating roughness", ...).
// Return false to cancel: generate then throws CancelledError. An exception
// it throws ends the generation and comes out of generate unchanged.
using ProgressCallback = std::function<bool(double fraction, const char* stage)>;

class Planet;

// Makes a planet: SettingError for a setting out of range, OutOfMemoryError
// with the figures when it does not fit in the memory the system gives (it
// is checked before any work), CancelledError when progress asked to stop.
GEOWEAVE_API Planet generate(const Settings& settings, const ProgressCallback& progress = {});

// ---- Results -------------------------------------------------------------

// The figures of a finished planet, in the engine's own units whatever the
// variant (planet.json gives a world planet's in metres; elevations
// are dimensionless heights, temperatures in degrees).
struct Statistics {
    double elevationLow = 0.0;    // lowest rock
    double elevationHigh = 0.0;   // highest rock
    double seaLevel = 0.0;        // leaves `land` percent of the surface dry
    double waterFlowing = 0.0;    // largest water flow of any point
    double rainfall = 0.0;        // largest rainfall of any point
    double temperatureLow = 0.0;  // degrees
    double temperatureHigh = 0.0; // degrees
    double tileElevDiff = 0.0;    // largest elevation step between grid neighbours
    double riverFlowLow = 0.0;    // a river point's flow exceeds this
    double riverFlowHigh = 0.0;   // rivers are drawn opaque from this flow
    int gridSize = 0;             // N: each of the ten diamonds is N x N grid slots
    std::int64_t pointCount = 0;  // distinct surface points, 10 (N - 1)^2 + 2
    int riverSegments = 0;        // segments from a river point to its lowest neighbour
};

// What a layer holds, as the bands of layers.tif name it.
struct LayerInfo {
    std::string name;        // "elevation", "temperature", ...
    std::string unit;        // what one unit of the value is
    std::string description; // what the value measures
};

// One layer on the data files' longitude/latitude lattice: width x height
// cells of 360 / width by 180 / height degrees, each sampled at its centre.
// Rows run north to south as in layers.tif: value (x, y) is values[y *
// width + x], at longitude -180 + 360 (x + 0.5) / width and latitude
// 90 - 180 (y + 0.5) / height.
struct Raster {
    LayerInfo info;
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

// The 16-bit heightmap of heightmap.png: rows north to south, sample =
// round(65535 (elevation - elevationLow) / (elevationHigh - elevationLow)).
struct Heightmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> samples;
    std::uint16_t seaLevelSample = 0;
};

// One segment of the engine's rivers: from a river point to its lowest
// neighbour, in degrees (longitude -180..180 east, latitude -90..90 north).
struct RiverSegment {
    double fromLongitude = 0.0;
    double fromLatitude = 0.0;
    double toLongitude = 0.0;
    double toLatitude = 0.0;
    double fromFlow = 0.0; // water flow of the river point
    double toFlow = 0.0;   // water flow of its lowest neighbour
};

// The pictures a map can show.
enum class MapKind { Ground, Elevation, Rainfall, Temperature, Moisture, Soil, Composite };

// A region in degrees; west greater than east runs across the antimeridian.
struct Bounds {
    double west = -180.0;
    double south = -90.0;
    double east = 180.0;
    double north = 90.0;
};

struct MapOptions {
    MapKind kind = MapKind::Ground;
    // "equirectangular", "mollweide", "orthographic:LAT,LON", a PROJ string
    // or a CRS code, as geoweave --projection takes them.
    std::string projection = "equirectangular";
    std::optional<Bounds> bounds; // none: the whole map or the projection's default region
    int width = 0;                // pixels, 0 = the planet's width; the height follows the projection
    int threads = 0;              // 0 = every core; the picture is the same for any count
};

// An RGBA picture, 4 bytes a pixel, rows top to bottom. Pixels off the map
// (outside a projection's outline) are transparent black.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The formats write() takes: "png", "bmp", "heightmap", "geotiff",
// "geojson", "html", "json".
GEOWEAVE_API std::vector<std::string> formatNames();
// The set geoweave writes without --formats.
GEOWEAVE_API std::vector<std::string> defaultFormats();

// A finished planet. Copies share the same data; it never changes.
class GEOWEAVE_API Planet {
public:
    class Data;
    explicit Planet(std::shared_ptr<const Data> data);

    const Settings& settings() const;
    Statistics statistics() const;

    // The layers of layers.tif, in its band order.
    static std::vector<LayerInfo> layerInfo();
    // Every layer on a width x height lattice (0 x 0: the planet's width and
    // half of it, the lattice of its files).
    std::vector<Raster> layers(int width = 0, int height = 0) const;
    // One layer by name; SettingError for a name that is none of layerInfo().
    Raster layer(const std::string& name, int width = 0, int height = 0) const;
    Heightmap heightmap(int width = 0, int height = 0) const;

    std::vector<RiverSegment> riverSegments() const;
    // The rivers as the RFC 7946 GeoJSON text geoweave writes as rivers.geojson.
    std::string riversGeoJson() const;

    // Draws one map. SettingError for a projection or region it refuses.
    Picture map(const MapOptions& options = {}) const;

    // Writes the formats' files into folder (created when missing), as one
    // set: all of them or none. The colour maps use projection and bounds.
    // Returns the paths written.
    std::vector<std::string> write(const std::string& folder,
        const std::vector<std::string>& formats = defaultFormats(), const std::string& projection = "equirectangular",
        const std::optional<Bounds>& bounds = std::nullopt) const;

private:
    std::shared_ptr<const Data> held;
};

} // namespace geoweave
