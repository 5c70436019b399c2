// The public API over the run service: a generation is a PlanetRun without
// files, and everything read or drawn afterwards comes from the finished
// planet it leaves, the same object the programs draw and write from. So the
// library's layers, maps and files are the programs' own bytes.
#include "geoweave/geoweave.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "DataLayers.h"
#include "FileWriting.h"
#include "HeightmapWriter.h"
#include "MapImages.h"
#include "MapRegion.h"
#include "MapRenderer.h"
#include "PlanetRun.h"
#include "RiversWriter.h"
#include "Version.h"
#include "Writers.h"

#include "GeoCoordinates.h"

namespace geoweave {

// A Planet holds this through a shared pointer to const, so its contents stay as generate() left
// them and the Planet's methods only read them.
class Planet::Data {
public:
    Data(std::shared_ptr<const FinishedPlanet> made, const Settings& asked)
        : finished(std::move(made))
        , settings(asked)
    {
    }
    // write() passes this same pointer to a second PlanetRun, so files are written from the planet
    // already made and nothing is generated again.
    std::shared_ptr<const FinishedPlanet> finished;
    // The values as the caller gave them, before mapRequestFor() narrows them to float and turns
    // percentages into fractions.
    Settings settings;
};

namespace {

// What the progress callback throws to stop a generation: no std::exception,
// so that the run lets it through instead of reporting it as a failure.
struct StopRequested { };

// The shortest decimal that reads back as the value, so a value just past a
// limit never prints as the limit itself.
std::string number(double value)
{
    // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308.
    // to_chars writes no terminating zero, so the string is built from the range up to end.
    char text[32];
    const auto [end, failure] = std::to_chars(text, text + sizeof text, value);
    return failure == std::errc() ? std::string(text, end) : std::string("nan");
}

// Throws the SettingError for a rule the caller has already evaluated: a width of 2 gives "width
// must be at least 4 (got 2)".
void require(bool holds, const char* setting, const std::string& rule, double value)
{
    if (!holds)
        throw SettingError(setting, std::string(setting) + " must be " + rule + " (got " + number(value) + ")");
}

// As a limit this means "whatever single precision can hold": requireNumber() skips the comparison
// and leaves the refusal to its isfinite test.
constexpr double Unlimited = std::numeric_limits<double>::infinity();

std::string limitText(double limit)
{
    // A real limit prints as it is. An infinite one prints as the largest float with the same
    // sign, so messages never offer infinity as an allowed value.
    if (!std::isinf(limit))
        return number(limit);
    // Eight significant digits give 3.4028235e+38, or -3.4028235e+38 for a negative limit.
    // number() would print the many digits of the widened double instead.
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", std::copysign(double(std::numeric_limits<float>::max()), limit));
    return text;
}

// The checks of geoweave's options, on the values as the engine takes them
// (single precision), so a setting the library accepts is one the program
// accepts, and worded alike: "zoom must be a number greater than 0 and at
// most 3.4028235e+38 (got 1e+39)". lowRefused: the low limit itself is out.
void requireNumber(double value, const char* setting, double low, double high, bool lowRefused)
{
    // Under IEEE conversion a value too large for float, such as 1e39, becomes infinity here and
    // is refused by the isfinite test below.
    const float single = static_cast<float>(value);
    // The limits are compared in double precision on purpose: 100.000001 rounds to 100 as a float,
    // yet is refused for a high limit of 100. NaN fails a comparison with a finite limit, and
    // where both limits are infinite the isfinite test catches it.
    const bool aboveLow = std::isinf(low) || (lowRefused ? value > low : value >= low);
    const bool belowHigh = std::isinf(high) || value <= high;
    // A positive value so small that single precision holds it as the limit.
    const bool vanishes = lowRefused && aboveLow && single <= static_cast<float>(low);
    if (aboveLow && belowHigh && std::isfinite(single) && !vanishes)
        return;
    // A zoom of 1e-50 is above 0 as a double but 0 as a float, so its message ends "(got 1e-50, 0
    // in single precision)". Those words fit because the calls that refuse the low limit all pass
    // 0 as that limit.
    const std::string range = lowRefused ? "greater than " + limitText(low) + " and at most " + limitText(high)
                                         : "from " + limitText(low) + " to " + limitText(high);
    throw SettingError(setting,
        std::string(setting) + " must be a number " + range + " (got " + number(value)
            + (vanishes ? ", 0 in single precision" : "") + ")");
}

// The region's own checks, naming the coordinate at fault; what is left
// (an empty box) is worded as geoweave --bounds words it.
void checkBounds(const Bounds& bounds)
{
    // Checked in this order, so with several bad coordinates the first one listed is named. West
    // and east are not compared with each other here; that is left to parseBounds().
    const struct {
        const char* name;
        double value;
        double limit;
        const char* kind;
    } coordinates[] = {{"west", bounds.west, 180.0, "a longitude"}, {"south", bounds.south, 90.0, "a latitude"},
        {"east", bounds.east, 180.0, "a longitude"}, {"north", bounds.north, 90.0, "a latitude"}};
    for (const auto& c : coordinates)
        if (!(std::fabs(c.value) <= c.limit)) // NaN too
            throw SettingError("bounds",
                "bounds: " + std::string(c.name) + " must be " + c.kind + " from " + number(-c.limit) + " to "
                    + number(c.limit) + " (got " + number(c.value) + ")");
    // Equal latitudes are refused too. NaN cannot reach this comparison, because the loop above
    // has already thrown for it.
    if (!(bounds.south < bounds.north))
        throw SettingError("bounds",
            "bounds: south must be less than north (got south " + number(bounds.south) + ", north "
                + number(bounds.north) + ")");
    // The box goes through text and back so that the parser itself gives the verdict. Only its
    // reason is used; the parsed result is dropped, and callers convert the original numbers with
    // geoBoundsOf().
    GeoBounds read;
    std::string reason;
    if (!parseBounds(boundsText({bounds.west, bounds.south, bounds.east, bounds.north}), read, reason))
        throw SettingError("bounds", "bounds: " + reason);
}

// The system's error code whose words are reason, or 0: the run reports a
// file's failure in strerror's words only.
int errorNumberOf(const std::string& reason)
{
    // Starts at 1 because 0 is the answer for "no match". The comparison is on the exact words, so
    // a reason that was reworded or had anything added also yields 0.
    for (int code = 1; code < 256; ++code)
        if (reason == std::strerror(code))
            return code;
    return 0;
}

// Makes the folder and its parents, or throws the system's reason.
void prepareFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    // The error_code overloads report a failure through this variable instead of throwing
    // filesystem_error, so the caller gets a WriteError. fs::status follows symbolic links, so a
    // link to a folder is accepted as a folder.
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    // A status that could not be read counts as not existing, so control goes on to
    // create_directories, whose own error then explains the failure.
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            throw WriteError(
                "Output folder \"" + folder + "\" is a file, not a folder", folder, std::strerror(ENOTDIR), ENOTDIR);
        return;
    }
    // The error is tested rather than the returned bool, since the function also returns false,
    // without an error, when the folder has come into being in the meantime.
    fs::create_directories(folder, error);
    if (!error)
        return;
    // The filesystem's codes are errno values on this system.
    const bool isErrno = error.category() == std::generic_category() || error.category() == std::system_category();
    throw WriteError("Cannot create output folder \"" + folder + "\": " + error.message(), folder, error.message(),
        isErrno ? error.value() : 0);
}

// Translates checked settings into the engine's request. It tests nothing itself, so validate()
// has to run first. Projection and bounds keep their defaults here, as they are given later to
// map() and write().
MapRequest mapRequestFor(const Settings& settings)
{
    MapRequest map;
    map.seed = settings.seed;
    map.mapWidth = settings.width;
    // Whole-number halving: 1024 gives 512 and 5 gives 2. The smallest width validate() lets
    // through, 4, still gives two rows.
    map.mapHeight = settings.width / 2;
    map.zoom = static_cast<float>(settings.zoom);
    // The setting is the percentage of land while the engine takes the fraction of sea, so 30
    // becomes 0.7.
    map.seaFraction = 1.0f - static_cast<float>(settings.land) / 100.0f;
    map.riverFraction = static_cast<float>(settings.rivers) / 100.0f;
    map.turns = settings.turns;
    map.ratio = static_cast<float>(settings.ratio);
    map.shareCap = static_cast<float>(settings.shareCap);
    map.altShadeMul = static_cast<float>(settings.altitudeShading);
    // The last branch stands for Console alone, because validate() has refused values other than
    // the three variants.
    map.variant = settings.variant == Variant::Desktop ? EngineVariant::Desktop
        : settings.variant == Variant::World           ? EngineVariant::World
                                                       : EngineVariant::Console;
    map.reliefMetres = static_cast<float>(settings.relief);
    return map;
}

// Turns a failed outcome into the matching public exception. Each branch throws, so callers need
// no code after it, but it must be called only when the outcome is a failure: a successful one
// would end up in the default branch.
[[noreturn]] void throwFailure(const RunOutcome& outcome)
{
    switch (outcome.failure) {
    case RunOutcome::Failure::TooLarge:
        // The caller has no separate setting for the planet's size in memory, so the width is
        // named as the one to change.
        throw SettingError("width", outcome.message);
    case RunOutcome::Failure::OutOfMemory:
        throw OutOfMemoryError(outcome.message, outcome.bytesNeeded, outcome.bytesAvailable);
    case RunOutcome::Failure::BadProjection:
        throw SettingError("projection", outcome.message);
    case RunOutcome::Failure::CannotWrite:
        // The outcome carries only the system's words, so the error number is looked up from them
        // and is 0 if they match none.
        throw WriteError(outcome.message, outcome.path, outcome.reason, errorNumberOf(outcome.reason));
    default:
        throw Error(outcome.message);
    }
}

GeoBounds geoBoundsOf(const Bounds& bounds)
{
    return {bounds.west, bounds.south, bounds.east, bounds.north};
}

// Returns a projection that is never null, or throws naming the setting at fault. The coordinates
// are checked first, so a bad box is reported before the projection's name is looked at.
std::unique_ptr<Projection> projectionFor(const std::string& name, const std::optional<Bounds>& bounds)
{
    std::optional<GeoBounds> region;
    if (bounds) {
        checkBounds(*bounds);
        region = geoBoundsOf(*bounds);
    }
    std::string error;
    std::unique_ptr<Projection> projection = makeProjection(name, region, error);
    if (!projection) {
        // The projection alone may be fine: then the region is at fault.
        std::string alone;
        // The same name is tried again without the region. If that works, the name is good and
        // "bounds" is blamed; if it fails, or there was no region, "projection" is. The message
        // stays that of the first attempt.
        const bool regionAtFault = bounds && makeProjection(name, alone);
        throw SettingError(regionAtFault ? "bounds" : "projection", error);
    }
    return projection;
}

// The lattice a layer request means: 0 x 0 is the planet's own files'.
void latticeSize(const FinishedPlanet& planet, int& width, int& height)
{
    // Only both zeros together mean the planet's own size. A request for 0 x 512 is left as it is
    // and fails below with "width must be at least 1 (got 0)".
    if (width == 0 && height == 0) {
        width = planet.map().mapWidth;
        height = planet.map().mapHeight;
    }
    require(width >= 1, "width", "at least 1", width);
    require(height >= 1, "height", "at least 1", height);
}

// Resolves the size in place, so the byte count in the error refers to the real lattice and not to
// a 0 x 0 request. sample() reports only success or failure, hence 0.0 for the memory available.
DataLayers sampled(const FinishedPlanet& planet, int& width, int& height)
{
    latticeSize(planet, width, height);
    DataLayers layers;
    if (!layers.sample(planet, width, height, 0))
        throw OutOfMemoryError(
            "Not enough memory to sample the data layers", DataLayers::bytesNeeded(width, height), 0.0);
    return layers;
}

LayerInfo infoOf(Layer layer)
{
    // The leading :: picks the engine's type of that name; plain LayerInfo in this namespace is
    // the public one being returned.
    const ::LayerInfo& info = layerInfo(layer);
    return {info.name, info.unit, info.description};
}

Raster rasterOf(const DataLayers& layers, Layer layer)
{
    Raster raster;
    raster.info = infoOf(layer);
    raster.width = layers.width;
    raster.height = layers.height;
    // Both sides are widened before multiplying: 65536 x 65536 is 4294967296, which does not fit
    // an int.
    raster.values.resize(static_cast<std::size_t>(layers.width) * static_cast<std::size_t>(layers.height));
    for (int r = 0; r < layers.height; ++r) {
        // With 512 rows, r = 0 reads lattice row 511 and r = 511 reads row 0.
        const int y = layers.height - 1 - r; // row 0 is the northernmost, as in layers.tif
        float* row = raster.values.data() + static_cast<std::size_t>(r) * layers.width;
        for (int x = 0; x < layers.width; ++x)
            row[x] = layers.at(layer, x, y);
    }
    return raster;
}

// A folder of its own in the system's temporary folder, removed with it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp creates the folder and replaces the six X's in place, so it needs a writable
        // string, and the final name is known only afterwards. If it fails, the constructor throws
        // and the destructor does not run, so nothing is removed.
        std::string pattern = (std::filesystem::temp_directory_path() / "geoweave-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw Error("Cannot make a temporary folder in " + std::filesystem::temp_directory_path().string());
        folder = pattern;
    }
    ~ScratchFolder()
    {
        // A destructor may run while another exception is on its way out, so a failed removal is
        // ignored rather than thrown. The folder may then remain.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

} // namespace

const char* version()
{
    return geoweaveVersion();
}

SettingError::SettingError(std::string setting, const std::string& message)
    : Error(message)
    , name(std::move(setting))
{
}

// The figures are in bytes. A refused generation passes on the run's own two numbers, while
// sampling and drawing pass 0.0 as the available amount.
OutOfMemoryError::OutOfMemoryError(const std::string& message, double bytesNeeded, double bytesAvailable)
    : Error(message)
    , needed(bytesNeeded)
    , available(bytesAvailable)
{
}

CancelledError::CancelledError()
    : Error("The generation was cancelled")
{
}

// errorNumber is an errno value, or 0 when the reason could not be traced to one.
WriteError::WriteError(const std::string& message, std::string path, std::string reason, int errorNumber)
    : Error(message)
    , file(std::move(path))
    , why(std::move(reason))
    , code(errorNumber)
{
}

// Stops at the first setting that breaks its rule, so one call reports one fault. It changes
// nothing and can be used without generating.
void validate(const Settings& settings)
{
    require(settings.width >= 4, "width", "at least 4", settings.width);
    requireNumber(settings.zoom, "zoom", 0.0, Unlimited, true);
    requireNumber(settings.land, "land", 0.0, 100.0, false);
    requireNumber(settings.rivers, "rivers", 0.0, 100.0, false);
    require(settings.turns >= 1, "turns", "at least 1", settings.turns);
    // With both limits infinite, any value that is finite in single precision passes, including
    // zero and negative ones.
    requireNumber(settings.ratio, "ratio", -Unlimited, Unlimited, false);
    requireNumber(settings.shareCap, "shareCap", 0.0, Unlimited, true);
    requireNumber(settings.altitudeShading, "altitudeShading", -Unlimited, Unlimited, false);
    // An enum can hold a number cast from elsewhere. Without this check such a value would
    // silently become Console in mapRequestFor().
    require(settings.variant == Variant::Console || settings.variant == Variant::Desktop
            || settings.variant == Variant::World,
        "variant", "Console, Desktop or World", static_cast<double>(settings.variant));
    requireNumber(settings.relief, "relief", 0.0, Unlimited, true);
}

// Validates, runs the engine with the callback wrapped in a relay, and packs the finished planet
// with the settings. A Planet is returned only after a successful run; otherwise an exception
// leaves.
Planet generate(const Settings& settings, const ProgressCallback& progress)
{
    validate(settings);
    RunRequest request;
    request.map = mapRequestFor(settings);
    request.folder = "";
    PlanetRun run(std::move(request));
    // What the callback throws ends the generation and comes out of here
    // as it was thrown, not as the run's failure.
    std::exception_ptr raised;
    RunProgressCallback relay;
    if (progress)
        relay = [&progress, &raised](const RunProgress& report) {
            // Reports from other phases are dropped, so the caller's callback neither sees them
            // nor can cancel during them.
            if (report.phase != RunProgress::Phase::Generate)
                return;
            // Stays false if the callback throws, so a throw and a returned false both leave
            // through StopRequested. Whether raised is set tells the two apart afterwards.
            bool goOn = false;
            try {
                goOn = progress(report.fraction, report.message);
            } catch (...) {
                // Keeps the exception object itself, so rethrowing it below preserves its type for
                // the caller.
                raised = std::current_exception();
            }
            if (!goOn)
                throw StopRequested{};
        };
    RunOutcome outcome;
    try {
        outcome = run.execute(relay);
    } catch (const StopRequested&) {
        // An exception from the callback takes precedence; CancelledError is for a callback that
        // simply returned false.
        if (raised)
            std::rethrow_exception(raised);
        throw CancelledError();
    }
    if (!outcome)
        throwFailure(outcome);
    return Planet(std::make_shared<const Planet::Data>(run.finishedPlanet(), settings));
}

// Used here to list the choices in error messages. Acceptance is decided by formatNamed(), so a
// format added there has to be added here to be listed.
std::vector<std::string> formatNames()
{
    return {"png", "bmp", "heightmap", "geotiff", "geojson", "html", "json"};
}

// The same list without "bmp", which has to be asked for by name.
std::vector<std::string> defaultFormats()
{
    return {"png", "heightmap", "geotiff", "geojson", "html", "json"};
}

Planet::Planet(std::shared_ptr<const Data> data)
    : held(std::move(data))
{
}

const Settings& Planet::settings() const
{
    return held->settings;
}

Statistics Planet::statistics() const
{
    const FinishedPlanet& planet = *held->finished;
    const PlanetParams& params = planet.params();
    Statistics figures;
    figures.elevationLow = params.elevationLow;
    figures.elevationHigh = params.elevationHigh;
    figures.seaLevel = params.seaLevel;
    figures.waterFlowing = params.waterFlowing;
    figures.rainfall = params.rainfall;
    figures.temperatureLow = params.temperatureLow;
    figures.temperatureHigh = params.temperatureHigh;
    figures.tileElevDiff = params.tileElevDiff;
    figures.riverFlowLow = params.riverFlowLow;
    figures.riverFlowHigh = params.riverFlowHigh;
    figures.gridSize = planet.shape().gridSize;
    figures.pointCount = planet.shape().distinctPointCount();
    // The list holds two vertices for each segment, so 10 vertices count as 5. This agrees with
    // the number of entries riverSegments() returns.
    figures.riverSegments = params.riverList.count / 2;
    return figures;
}

// Follows the numeric order of Layer, as layers() does, so entry i here describes raster i there.
std::vector<LayerInfo> Planet::layerInfo()
{
    std::vector<LayerInfo> infos;
    for (int layer = 0; layer < LayerCount; ++layer)
        infos.push_back(infoOf(static_cast<Layer>(layer)));
    return infos;
}

std::vector<Raster> Planet::layers(int width, int height) const
{
    // One sampling serves the whole set of rasters, so this is cheaper than calling layer() once
    // for each name.
    const DataLayers layers = sampled(*held->finished, width, height);
    std::vector<Raster> rasters;
    for (int layer = 0; layer < LayerCount; ++layer)
        rasters.push_back(rasterOf(layers, static_cast<Layer>(layer)));
    return rasters;
}

Raster Planet::layer(const std::string& name, int width, int height) const
{
    // The name is matched before anything is sampled, so an unknown one fails without that work.
    // The match is exact, including case.
    for (int layer = 0; layer < LayerCount; ++layer)
        if (name == ::layerInfo(static_cast<Layer>(layer)).name)
            return rasterOf(sampled(*held->finished, width, height), static_cast<Layer>(layer));
    std::string names;
    for (const LayerInfo& info : layerInfo())
        names += (names.empty() ? "" : ", ") + info.name;
    throw SettingError("layer", "No layer \"" + name + "\" (choose from " + names + ")");
}

// Converts the elevation layer to height samples, scaled between the planet's own lowest and
// highest elevation. The same sample value can therefore mean different heights on two planets.
Heightmap Planet::heightmap(int width, int height) const
{
    const DataLayers layers = sampled(*held->finished, width, height);
    const PlanetParams& params = held->finished->params();
    Heightmap heights;
    heights.width = layers.width;
    heights.height = layers.height;
    heights.samples.resize(static_cast<std::size_t>(layers.width) * static_cast<std::size_t>(layers.height));
    for (int r = 0; r < layers.height; ++r) {
        const int y = layers.height - 1 - r;
        for (int x = 0; x < layers.width; ++x)
            heights.samples[static_cast<std::size_t>(r) * layers.width + x]
                = heightmapSample(layers.at(Layer::Elevation, x, y), params.elevationLow, params.elevationHigh);
    }
    // Converted with the same function and range as the heights, so it can be compared directly
    // with the samples.
    heights.seaLevelSample = heightmapSample(params.seaLevel, params.elevationLow, params.elevationHigh);
    return heights;
}

std::vector<RiverSegment> Planet::riverSegments() const
{
    const GrowList<RiverVertex>& list = held->finished->params().riverList;
    std::vector<RiverSegment> segments;
    segments.reserve(static_cast<std::size_t>(list.count / 2));
    // Vertices 0 and 1 form the first segment, 2 and 3 the second. The condition i + 1 < count
    // keeps the second read inside the list, and an empty list gives no segments.
    for (int i = 0; i + 1 < list.count; i += 2) {
        const RiverVertex& from = list[i];
        const RiverVertex& to = list[i + 1];
        segments.push_back({lonDegrees(from.lonFraction), latDegrees(from.latFraction), lonDegrees(to.lonFraction),
            latDegrees(to.latFraction), from.flow, to.flow});
    }
    return segments;
}

// Gets its text by writing the GeoJSON file into a scratch folder and reading it back, so it needs
// a writable temporary folder and can throw what write() throws.
std::string Planet::riversGeoJson() const
{
    // Declared before the stream so that it is destroyed after it: the file is closed by the time
    // its folder is removed.
    const ScratchFolder scratch;
    const std::vector<std::string> written = write(scratch.path(), {"geojson"});
    std::ifstream file(written.at(0), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A file that could not be opened leaves the stream in its failed state, which this test sees.
    if (!file)
        throw Error("Cannot read back the rivers from " + written.at(0));
    return text.str();
}

Picture Planet::map(const MapOptions& options) const
{
    const FinishedPlanet& planet = *held->finished;
    const int width = options.width == 0 ? planet.map().mapWidth : options.width;
    require(width >= 1, "width", "at least 1", width);
    require(options.threads >= 0, "threads", "0 or more", options.threads);
    // The switch below has no default, so an unknown kind would leave chosen null and the copying
    // would dereference it.
    require(
        static_cast<int>(options.kind) >= 0 && static_cast<int>(options.kind) <= static_cast<int>(MapKind::Composite),
        "kind", "a MapKind", static_cast<double>(options.kind));
    const std::unique_ptr<Projection> projection = projectionFor(options.projection, options.bounds);
    // An equirectangular map is twice as wide as it is high; other projections work out their own
    // height. A width of 1 would give 0 rows, which the next check refuses, naming the width
    // because it is the only size the caller can set.
    const int height = projection->isEquirectangular() ? width / 2 : projection->mapHeight(width);
    require(height >= 1, "width", "large enough for a map at least one row high", width);

    RenderOptions render;
    render.threads = options.threads;
    // A plain pointer: the projection stays owned by the local variable above, which outlives the
    // drawing.
    render.projection = projection.get();
    MapImages maps;
    if (!MapRenderer(render).drawMaps(maps, width, height, planet.map().altShadeMul, planet))
        throw OutOfMemoryError("Not enough memory to draw the maps",
            MapRenderer::bytesNeeded(width, height, !projection->isEquirectangular()), 0.0);

    // Points into maps, so the pixels are copied into the picture before both go out of scope.
    const Image* chosen = nullptr;
    switch (options.kind) {
    case MapKind::Ground:
        chosen = &maps.ground;
        break;
    case MapKind::Elevation:
        chosen = &maps.elevation;
        break;
    case MapKind::Rainfall:
        chosen = &maps.rainfall;
        break;
    case MapKind::Temperature:
        chosen = &maps.temperature;
        break;
    case MapKind::Moisture:
        chosen = &maps.moisture;
        break;
    case MapKind::Soil:
        chosen = &maps.soil;
        break;
    case MapKind::Composite:
        chosen = &maps.composite;
        break;
    }
    const bool composite = options.kind == MapKind::Composite;
    Picture picture;
    // The size comes from the chosen image and not from width and height, so the loops fit that
    // image even if its dimensions differ.
    picture.width = chosen->width;
    picture.height = chosen->height;
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
    for (int r = 0; r < picture.height; ++r) {
        const int y = picture.height - 1 - r; // image row 0 is the bottom
        std::uint8_t* out = picture.rgba.data() + static_cast<std::size_t>(r) * picture.width * 4;
        for (int x = 0; x < picture.width; ++x, out += 4) {
            const Pixel& pixel = *chosen->pixelAt(x, y);
            // The composite has its own test for which pixels belong to a map. Pixels outside keep
            // their colour but get alpha 0, so they show as transparent.
            const bool onMap = composite ? maps.isOnCompositeMap(x, y) : maps.isOnMap(x, y);
            out[0] = pixel.red;
            out[1] = pixel.green;
            out[2] = pixel.blue;
            out[3] = onMap ? 255 : 0;
        }
    }
    return picture;
}

// Checks the formats, then the projection and region, and only then creates the folder, so a
// faulty setting leaves nothing on disk. The paths come back in the order of the writers.
std::vector<std::string> Planet::write(const std::string& folder, const std::vector<std::string>& formats,
    const std::string& projection, const std::optional<Bounds>& bounds) const
{
    std::string names;
    for (const std::string& known : formatNames())
        names += (names.empty() ? "" : ", ") + known;
    if (formats.empty())
        throw SettingError("formats", "formats must name at least one format (choose from " + names + ")");
    std::vector<OutputFormat> chosen;
    for (const std::string& name : formats) {
        const std::optional<OutputFormat> format = formatNamed(name);
        if (!format)
            throw SettingError("formats", "Unknown format \"" + name + "\" (choose from " + names + ")");
        chosen.push_back(*format);
    }
    projectionFor(projection, bounds); // names the faulty setting before any work

    prepareFolder(folder);
    RunRequest request;
    // Only the projection and region are filled in. The generation settings stay at their
    // defaults, because this run is handed a planet that is already finished.
    request.map.projection = projection;
    if (bounds)
        request.map.bounds = geoBoundsOf(*bounds);
    request.folder = folder;
    request.writers = writersFor(chosen);
    // The request is not moved in, unlike in generate(), because its writers are needed again
    // below to work out the paths.
    PlanetRun run(held->finished, request);
    if (const RunOutcome outcome = run.execute(); !outcome)
        throwFailure(outcome);
    // Reached only when the run succeeded, so a failure throws instead of returning a partial
    // list.
    std::vector<std::string> paths;
    for (const auto& writer : request.writers)
        paths.push_back(finalPathOf(*writer, folder));
    return paths;
}

} // namespace geoweave
