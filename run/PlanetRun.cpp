// The run's progress: each part's share of the whole is the time it is
// expected to take, from the times measured on the project's machine kind
// (2 cores) for the default planet at width 4096 and scaled by the grid's
// records, the turns and the maps' pixels: the engine's generation, the
// maps (their rows, then the rivers and the bitmaps), the data layers, and
// the files as two threads share them, each file its own measured time
// (Writers.h). These shares only steer a progress bar's estimate of the
// time left; a run of a finished planet has no generation.
//
// Once generation is done the run copies what maps and files read into the
// finished planet (FinishedPlanet.h), releases the grid, and draws, samples
// and writes from that copy alone: the same road as a later run of a kept
// planet, and the grid is never held beside the maps, layers or writers.
#include "PlanetRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "ColourMapWriters.h"
#include "DataLayers.h"
#include "FileWriting.h"
#include "HeapArenas.h"
#include "LargeBlock.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "RandomSource.h"
#include "RowWorkers.h"
#include "SampleGrid.h"
#include "StagedFiles.h"
#include "WorldStages.h"
#include "Writers.h"

namespace {

constexpr const char* SamplingMessage = "Sampling layers";

// Seconds measured for the default planet at width 4096 (N = 1025, ten
// turns) with every format, each part alone: `geoweave --width 4096` timed
// part by part, pinned to two cores.
constexpr double MeasuredRecords = 10.0 * 1025.0 * 1025.0;
constexpr double MeasuredPixels = 4096.0 * 2048.0;
constexpr double GenerateBeforeTurnsSeconds = 2.4; // neighbours, fractal passes, sea level, set-up, rivers
constexpr double TurnSeconds = 0.36;               // one climate turn
constexpr double MapRowsSeconds = 1.13;            // the maps' rows, on two threads
constexpr double MapRiversAndBitmapsSeconds = 0.13;
constexpr double LayerSeconds = 0.68; // sampling the data layers, on two threads

// The expected time of each part of a run, in seconds; only their
// proportions matter.
struct RunShares {
    double generate = 0.0;
    std::vector<double> drawSteps; // one a draw message, in the order they come
    double write = 0.0;            // the files, as the threads share them
    double total() const
    {
        double sum = generate + write;
        for (double step : drawSteps)
            sum += step;
        return sum > 0.0 ? sum : 1.0;
    }
};

// How long writing the files takes when threads write them at once, each
// taking the next file as it becomes free (FileWriting.h).
double writingTime(const std::vector<double>& seconds, int threads)
{
    std::vector<double> freeAt(static_cast<std::size_t>(std::max(threads, 1)), 0.0);
    for (double file : seconds)
        *std::min_element(freeAt.begin(), freeAt.end()) += file;
    return *std::max_element(freeAt.begin(), freeAt.end());
}

// The expected time of each part of a run of map: generates false for a run
// of a finished planet; colourRows the colour maps' height, maps and layers
// whether they are drawn and sampled, fileSeconds each writer's file,
// written on writeThreads threads.
RunShares expectedShares(const MapRequest& map, bool generates, int colourRows, bool maps, bool layers,
    const std::vector<double>& fileSeconds, int writeThreads)
{
    RunShares shares;
    if (generates) {
        const double records = 10.0 * std::pow(static_cast<double>(Planet::gridSizeFor(map.mapWidth, map.zoom)), 2.0);
        shares.generate
            = (GenerateBeforeTurnsSeconds + TurnSeconds * std::max(map.turns, 0)) * records / MeasuredRecords;
    }
    const double mapPixels = static_cast<double>(map.mapWidth) * colourRows / MeasuredPixels;
    if (maps) {
        // "Creating maps", then "Creating rivers" and "Creating bitmaps".
        shares.drawSteps.push_back(MapRowsSeconds * mapPixels);
        shares.drawSteps.push_back(MapRiversAndBitmapsSeconds / 2.0 * mapPixels);
        shares.drawSteps.push_back(MapRiversAndBitmapsSeconds / 2.0 * mapPixels);
    }
    if (layers)
        shares.drawSteps.push_back(LayerSeconds * static_cast<double>(map.mapWidth) * map.mapHeight / MeasuredPixels);
    shares.write = writingTime(fileSeconds, writeThreads == 1 ? 1 : 2);
    return shares;
}

// Forwards the engine's and the renderer's reports to the run's reporter,
// with the run's overall fraction. Each run has its own relay, handed to the
// engine and the renderer in their callbacks, so runs on several threads
// never hear each other's reports.
class ProgressRelay {
public:
    ProgressRelay(const RunProgressCallback& callback, const RunShares& expected)
        : reporter(callback)
        , shares(expected)
        , total(expected.total())
    {
    }
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    void engineReport(float fraction, const char* message)
    {
        send(RunProgress::Phase::Generate, message, fraction, static_cast<float>(shares.generate * fraction / total));
    }
    ProgressCallback engineReporter()
    {
        return [this](float fraction, const char* message) { engineReport(fraction, message); };
    }
    ProgressCallback drawReporter()
    {
        return [this](float fraction, const char* message) { draw(fraction, message); };
    }
    void draw(float fraction, const char* message)
    {
        if (message != drawMessage) {
            drawMessage = message;
            ++drawStep;
        }
        double before = shares.generate;
        for (int i = 0; i + 1 < drawStep && i < static_cast<int>(shares.drawSteps.size()); ++i)
            before += shares.drawSteps[static_cast<std::size_t>(i)];
        const double step = drawStep >= 1 && drawStep <= static_cast<int>(shares.drawSteps.size())
            ? shares.drawSteps[static_cast<std::size_t>(drawStep - 1)]
            : 0.0;
        send(RunProgress::Phase::Draw, message, fraction, static_cast<float>((before + step * fraction) / total));
    }
    // done: the share of the writing complete (FileReport).
    void write(const char* message, double done)
    {
        send(RunProgress::Phase::Write, message, static_cast<float>(done),
            static_cast<float>((total - shares.write + shares.write * done) / total));
    }

private:
    void send(RunProgress::Phase phase, const char* message, float fraction, float overall)
    {
        overall = std::min(overall, 1.0f);
        if (overall < lastOverall)
            overall = lastOverall;
        lastOverall = overall;
        if (reporter)
            reporter({phase, message, fraction, overall});
    }

    const RunProgressCallback& reporter;
    RunShares shares;
    double total;
    int drawStep = 0;
    const char* drawMessage = nullptr;
    float lastOverall = 0.0f;
};

} // namespace

std::string prepareOutputFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            return "Output folder \"" + folder + "\" is a file, not a folder";
        return {};
    }
    fs::create_directories(folder, error);
    if (!error)
        return {};
    // A link to a missing folder, the output folder's or one above it, reads
    // as "File exists" to the system; the link is what to name.
    fs::path part;
    for (const fs::path& name : fs::path(folder)) {
        part /= name;
        std::error_code ignored;
        if (!fs::is_symlink(fs::symlink_status(part, ignored)) || fs::exists(fs::status(part, ignored)))
            continue;
        std::string message = "Cannot create output folder \"" + folder + "\": ";
        if (part == fs::path(folder))
            message += "it";
        else
            message.append("\"").append(part.string()).append("\"");
        message.append(" is a symbolic link to \"").append(fs::read_symlink(part, ignored).string());
        return message.append("\", which does not exist");
    }
    return "Cannot create output folder \"" + folder + "\": " + error.message();
}

PlanetRun::PlanetRun(RunRequest request)
    : asked(std::move(request))
    , blocks(std::make_shared<LargeBlockStore>())
{
    world.blocks = blocks.get();
    parameters.iterationList.blocks = blocks.get();
    parameters.riverList.blocks = blocks.get();
    asked.map.applyTo(parameters);
    projection = makeProjection(asked.map.projection, asked.map.bounds, projectionError);
    // The desktop variant never calls a frame callback.
    if (asked.map.variant == EngineVariant::Console) {
        parameters.frameCallback = asked.frameCallback;
        parameters.frameContext = asked.frameContext;
    }
}

PlanetRun::PlanetRun(std::shared_ptr<const FinishedPlanet> planet, RunRequest request)
    : asked(std::move(request))
    , blocks(std::make_shared<LargeBlockStore>())
    , finished(std::move(planet))
    , madeFromFinished(true)
{
    const std::string projectionName = asked.map.projection;
    const std::optional<GeoBounds> bounds = asked.map.bounds;
    asked.map = finished->map();
    asked.map.projection = projectionName;
    asked.map.bounds = bounds;
    asked.frameCallback = nullptr;
    asked.frameContext = nullptr;
    projection = makeProjection(asked.map.projection, asked.map.bounds, projectionError);
}

double PlanetRun::availableMemory() const
{
    return asked.availableMemory ? asked.availableMemory() : Planet::availableMemory(helperThreads());
}

int PlanetRun::helperThreads() const
{
    constexpr int AnyRows = std::numeric_limits<int>::max();
    int most = madeFromFinished ? 0 : Planet::generationHelperThreads();
    if (needsMaps() || needsLayers() || asked.frameCallback)
        most = std::max(most, rowThreadCount(AnyRows, asked.threads) - 1);
    // While the files are written: the helpers each writer shares its work
    // out to, and with two files at once the second writer and the two
    // writers with the most helpers.
    const WritingPlan plan{colourMapHeight(), !drawsBuiltInMap(), asked.threads};
    std::vector<int> writerHelpers;
    for (const auto& writer : asked.writers)
        writerHelpers.push_back(writer->helperThreads(asked.map, plan));
    std::sort(writerHelpers.begin(), writerHelpers.end(), std::greater<>());
    int writing = writerHelpers.empty() ? 0 : writerHelpers[0];
    if (!asked.writeInOrder && writerHelpers.size() > 1 && asked.threads != 1)
        writing += 1 + writerHelpers[1];
    return std::max(most, writing);
}

bool PlanetRun::needsMaps() const
{
    for (const auto& writer : asked.writers)
        if (writer->needsMaps())
            return true;
    return false;
}

bool PlanetRun::needsEquirectangularMaps() const
{
    for (const auto& writer : asked.writers)
        if (writer->needsEquirectangularMaps())
            return true;
    return false;
}

bool PlanetRun::drawsColourMaps() const
{
    return needsMaps() || (needsEquirectangularMaps() && drawsBuiltInMap());
}

bool PlanetRun::drawsBuiltInMap() const
{
    return !projection || projection->isEquirectangular();
}

bool PlanetRun::needsLayers() const
{
    for (const auto& writer : asked.writers)
        if (writer->needsLayers())
            return true;
    return false;
}

int PlanetRun::colourMapHeight() const
{
    if (drawsBuiltInMap())
        return asked.map.mapHeight;
    return projection->mapHeight(asked.map.mapWidth);
}

double PlanetRun::bytesAfterFinishing() const
{
    const int width = asked.map.mapWidth;
    double maps = drawsColourMaps() ? MapRenderer::bytesNeeded(width, colourMapHeight(), !drawsBuiltInMap()) : 0.0;
    // The page's equirectangular maps, when the colour maps are not those.
    if (needsEquirectangularMaps() && !drawsBuiltInMap())
        maps += MapRenderer::bytesNeeded(width, asked.map.mapHeight);
    const double layers = needsLayers() ? DataLayers::bytesNeeded(width, asked.map.mapHeight) : 0.0;
    // The files are written on up to two threads at once (FileWriting.h):
    // the two largest working sets, or the largest alone in order.
    std::vector<double> writing;
    const WritingPlan plan{colourMapHeight(), !drawsBuiltInMap(), asked.threads};
    for (const auto& writer : asked.writers)
        writing.push_back(writer->bytesNeeded(asked.map, plan));
    std::sort(writing.begin(), writing.end(), std::greater<>());
    const std::size_t atOnce = asked.writeInOrder || asked.threads == 1 ? 1 : 2;
    double writers = 0.0;
    for (std::size_t i = 0; i < writing.size() && i < atOnce; ++i)
        writers += writing[i];
    const double shared = sharesGroundPng() ? sharedGroundPngBytes(asked.map) : 0.0;
    return maps + layers + writers + shared;
}

bool PlanetRun::sharesGroundPng() const
{
    // The page's maps are the colour maps only for the built-in map.
    if (!drawsBuiltInMap())
        return false;
    int sharing = 0;
    for (const auto& writer : asked.writers)
        sharing += writer->sharesGroundPng() ? 1 : 0;
    return sharing > 1;
}

double PlanetRun::bytesNeeded() const
{
    const double after = bytesAfterFinishing();
    if (madeFromFinished)
        return after;
    const std::int64_t gridSize = Planet::gridSizeFor(asked.map.mapWidth, asked.map.zoom);
    if (gridSize == 0)
        return 0.0;
    // A frame, drawn before each climate turn, is a finished view of the
    // planet as it stands (no rivers yet) and its maps.
    const bool frames = asked.frameCallback && asked.map.variant == EngineVariant::Console;
    const double frameBytes = frames ? FinishedPlanet::bytesNeeded(gridSize, 0.0f)
            + MapRenderer::bytesNeeded(asked.map.mapWidth, asked.map.mapHeight)
                                     : 0.0;
    // The finished planet is made beside the whole grid (whose parameters
    // still hold the engine's river list); the grid then goes before the
    // maps, layers and writers come beside the finished planet.
    const double finishedBytes = FinishedPlanet::bytesNeeded(gridSize, asked.map.riverFraction);
    const double engineRivers = finishedBytes - FinishedPlanet::bytesNeeded(gridSize, 0.0f);
    if (asked.map.variant == EngineVariant::World)
        return std::max(worldGenerationBytes(gridSize, finishedBytes + engineRivers), finishedBytes + after);
    return std::max(Planet::bytesNeeded(gridSize, frameBytes, finishedBytes + engineRivers), finishedBytes + after);
}

namespace {

RunOutcome failed(RunOutcome::Failure failure, RunOutcome::Step step, std::string message)
{
    RunOutcome outcome;
    outcome.failure = failure;
    outcome.step = step;
    outcome.message = std::move(message);
    return outcome;
}

} // namespace

double mebibytesNeeded(const RunOutcome& outcome)
{
    return std::ceil(outcome.bytesNeeded / 1048576.0);
}

double mebibytesAvailable(const RunOutcome& outcome)
{
    return std::max(0.0, std::floor(outcome.bytesAvailable / 1048576.0));
}

RunOutcome PlanetRun::makePlanet(const ProgressCallback& progress)
{
    const MapRequest& map = asked.map;
    world.random.seedRandom(map.seed);
    if (world.configure(map.mapWidth, map.zoom) != ConfigureResult::Ok)
        return failed(
            RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Configure, "Not enough memory for the planet's grid");
    // A stage that ran out of memory leaves a planet that only looks
    // finished: no maps or files of it.
    const bool generated
        = asked.generate ? asked.generate(world, parameters, progress) : world.generate(parameters, progress);
    if (!generated)
        return failed(
            RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Generate, "Not enough memory to generate the planet");
    finished = FinishedPlanet::make(world, parameters, map, blocks);
    world.release();
    parameters.iterationList.release();
    parameters.riverList.release();
    if (!finished)
        return failed(
            RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Finish, "Not enough memory to finish the planet");
    return {};
}

RunOutcome PlanetRun::execute(const RunProgressCallback& progress)
{
    shareOneHeapArena();
    RunOutcome outcome;
    try {
        outcome = run(progress);
    } catch (const std::bad_alloc&) {
        outcome
            = failed(RunOutcome::Failure::OutOfMemory, RunOutcome::Step::None, "Not enough memory to finish the run");
    } catch (const std::exception& error) {
        outcome = failed(RunOutcome::Failure::Other, RunOutcome::Step::None, error.what());
    }
    // What the run kept goes back; the maps and a kept finished planet give
    // theirs straight to the system from now on.
    blocks->stopKeeping();
    return outcome;
}

RunOutcome PlanetRun::run(const RunProgressCallback& progress)
{
    const MapRequest& map = asked.map;
    if (!projection)
        return failed(RunOutcome::Failure::BadProjection, RunOutcome::Step::None, projectionError);
    const double needed = bytesNeeded();
    char text[200];
    if (needed == 0.0 && !madeFromFinished) {
        std::snprintf(text, sizeof text, "A %d pixel map at zoom %g needs a grid too large to address", map.mapWidth,
            static_cast<double>(map.zoom));
        return failed(RunOutcome::Failure::TooLarge, RunOutcome::Step::MemoryCheck, text);
    }
    const double available = availableMemory();
    if (needed > available) {
        RunOutcome outcome = failed(RunOutcome::Failure::OutOfMemory, RunOutcome::Step::MemoryCheck, "");
        outcome.bytesNeeded = needed;
        outcome.bytesAvailable = available;
        std::snprintf(text, sizeof text, "Not enough memory: this run needs %.0f MiB, %.0f MiB are available",
            mebibytesNeeded(outcome), mebibytesAvailable(outcome));
        outcome.message = text;
        return outcome;
    }

    // A folder that cannot take the files is found before any work, and
    // from here on no other run writes into it.
    std::unique_ptr<StagedFiles> staged;
    if (!asked.writeInOrder && !asked.writers.empty()) {
        std::vector<std::string> paths;
        for (const auto& writer : asked.writers)
            paths.push_back(finalPathOf(*writer, asked.folder));
        staged = std::make_unique<StagedFiles>(paths);
        if (!staged->ok()) {
            RunOutcome outcome = failed(RunOutcome::Failure::CannotWrite, RunOutcome::Step::Write, staged->message());
            outcome.path = staged->failedPath();
            outcome.reason = staged->reason();
            return outcome;
        }
    }
    const bool drawsMaps = drawsColourMaps();
    const bool samplesLayers = needsLayers();
    const int writeThreads = asked.writeInOrder ? 1 : asked.threads;
    std::vector<double> fileSeconds;
    for (const auto& writer : asked.writers)
        fileSeconds.push_back(writingSeconds(writer->fileName(), static_cast<double>(map.mapWidth) * map.mapHeight));
    ProgressRelay relay(progress,
        expectedShares(map, !madeFromFinished, colourMapHeight(), drawsMaps, samplesLayers, fileSeconds, writeThreads));
    if (!madeFromFinished) {
        if (RunOutcome made = makePlanet(relay.engineReporter()); !made)
            return made;
    }
    const FinishedPlanet& planet = *finished;

    if (drawsMaps) {
        RenderOptions options;
        options.progress = relay.drawReporter();
        options.threads = asked.threads;
        options.projection = projection.get();
        options.blocks = blocks.get();
        if (!MapRenderer(options).drawMaps(drawn, map.mapWidth, colourMapHeight(), map.altShadeMul, planet))
            return failed(
                RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Draw, "Not enough memory to draw the maps");
    }
    // The page shows the built-in map whatever the colour maps' projection:
    // drawn once more, unreported, only when the colour maps are another.
    MapImages equirectangular;
    const bool drawsEquirectangular = needsEquirectangularMaps() && !drawsBuiltInMap();
    if (drawsEquirectangular) {
        RenderOptions options;
        options.threads = asked.threads;
        options.blocks = blocks.get();
        if (!MapRenderer(options).drawMaps(equirectangular, map.mapWidth, map.mapHeight, map.altShadeMul, planet))
            return failed(
                RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Draw, "Not enough memory to draw the maps");
    }
    // The layers and the writers take their blocks from the system, which
    // must not come beside the ones the store keeps.
    blocks->releaseKept();
    DataLayers layers;
    if (samplesLayers) {
        relay.draw(0.0f, SamplingMessage);
        if (!layers.sample(planet, map.mapWidth, map.mapHeight, asked.threads))
            return failed(RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Sample,
                "Not enough memory to sample the data layers");
        relay.draw(1.0f, SamplingMessage);
    }

    RunProducts products{
        map, planet, planet.params(), *projection, drawsMaps ? &drawn : nullptr, samplesLayers ? &layers : nullptr, {}};
    if (needsEquirectangularMaps())
        products.equirectangularMaps = drawsEquirectangular ? &equirectangular : &drawn;
    SharedBytes groundPng;
    if (sharesGroundPng())
        products.groundPng = &groundPng;
    products.threads = asked.threads;
    products.files = nlohmann::ordered_json::object();
    for (const auto& writer : asked.writers)
        products.files[writer->fileName()] = writer->description(products);
    const auto report = [&relay](const char* message, double done) { relay.write(message, done); };
    if (RunOutcome written = writeFiles(asked.writers, asked.folder, products, staged.get(), writeThreads, report,
            asked.filePlaced, fileSeconds, asked.beforePlacing);
        !written) {
        written.step = RunOutcome::Step::Write;
        return written;
    }
    if (!asked.writers.empty())
        relay.write("Files written", 1.0);
    return {};
}
