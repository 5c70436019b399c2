// The run's progress: the engine's generation counts for the first 80 % of
// the whole, drawing (each renderer message and the layer sampling one equal
// step) for the next 15 %, writing (one step per file) for the last 5 %. A
// run of a finished planet has no generation: drawing and writing then share the
// whole in the same proportion (75 % and 25 %). These shares only steer a
// progress bar's estimate of the time left.
//
// Once generation is done the run copies what maps and files read into the
// finished planet (FinishedPlanet.h), releases the grid, and draws, samples
// and writes from that copy alone: the same road as a later run of a kept
// planet, and the grid is never held beside the maps, layers or writers.
#include "PlanetRun.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "DataLayers.h"
#include "FileWriting.h"
#include "HeapArenas.h"
#include "LargeBlock.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "RandomSource.h"
#include "SampleGrid.h"
#include "StagedFiles.h"
#include "WorldStages.h"

namespace {

constexpr float GenerateShare = 0.80f;
constexpr float DrawShare = 0.15f;
constexpr const char* SamplingMessage = "Sampling layers";

// Forwards the engine's and the renderer's plain reports to the run's
// reporter, which this thread's relay points at while a run works.
class ProgressRelay {
public:
    // generates false: a run of a finished planet, which starts drawing at 0.
    ProgressRelay(const RunProgressCallback& callback, int drawSteps, bool generates)
        : reporter(callback)
        , steps(drawSteps)
        , generateShare(generates ? GenerateShare : 0.0f)
        , drawShare(generates ? DrawShare : DrawShare / (1.0f - GenerateShare))
    {
        active = this;
    }
    ~ProgressRelay() { active = nullptr; }
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    static void engineReport(float fraction, const char* message)
    {
        if (active)
            active->send(RunProgress::Phase::Generate, message, fraction, GenerateShare * fraction);
    }
    static void drawReport(float fraction, const char* message)
    {
        if (active)
            active->draw(fraction, message);
    }
    void draw(float fraction, const char* message)
    {
        if (message != drawMessage) {
            drawMessage = message;
            ++drawStep;
        }
        const float step = (static_cast<float>(drawStep - 1) + fraction) / static_cast<float>(steps);
        send(RunProgress::Phase::Draw, message, fraction, generateShare + drawShare * step);
    }
    void write(const char* message, int file, int files)
    {
        const float fraction = static_cast<float>(file) / static_cast<float>(files);
        send(RunProgress::Phase::Write, message, fraction,
            generateShare + drawShare + (1.0f - generateShare - drawShare) * fraction);
    }

private:
    void send(RunProgress::Phase phase, const char* message, float fraction, float overall)
    {
        if (overall < lastOverall)
            overall = lastOverall;
        lastOverall = overall;
        if (reporter)
            reporter({phase, message, fraction, overall});
    }

    static thread_local ProgressRelay* active;
    const RunProgressCallback& reporter;
    int steps;
    float generateShare;
    float drawShare;
    int drawStep = 0;
    const char* drawMessage = nullptr;
    float lastOverall = 0.0f;
};

thread_local ProgressRelay* ProgressRelay::active = nullptr;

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
    if (error)
        return "Cannot create output folder \"" + folder + "\": " + error.message();
    return {};
}

PlanetRun::PlanetRun(RunRequest request)
    : asked(std::move(request))
{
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
    return asked.availableMemory ? asked.availableMemory() : Planet::availableMemory();
}

bool PlanetRun::needsMaps() const
{
    for (const auto& writer : asked.writers)
        if (writer->needsMaps())
            return true;
    return false;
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
    if (!projection || projection->isEquirectangular())
        return asked.map.mapHeight;
    return projection->mapHeight(asked.map.mapWidth);
}

double PlanetRun::bytesAfterFinishing() const
{
    const int width = asked.map.mapWidth;
    const double maps = needsMaps()
        ? MapRenderer::bytesNeeded(width, colourMapHeight(), projection && !projection->isEquirectangular())
        : 0.0;
    const double layers = needsLayers() ? DataLayers::bytesNeeded(width, asked.map.mapHeight) : 0.0;
    // The files are written on up to two threads at once (FileWriting.h):
    // the two largest working sets, or the largest alone in order.
    std::vector<double> writing;
    for (const auto& writer : asked.writers)
        writing.push_back(writer->bytesNeeded(asked.map, colourMapHeight()));
    std::sort(writing.begin(), writing.end(), std::greater<>());
    const std::size_t atOnce = asked.writeInOrder || asked.threads == 1 ? 1 : 2;
    double writers = 0.0;
    for (std::size_t i = 0; i < writing.size() && i < atOnce; ++i)
        writers += writing[i];
    return maps + layers + writers;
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

RunOutcome PlanetRun::makePlanet()
{
    const MapRequest& map = asked.map;
    seedRandom(map.seed);
    if (world.configure(map.mapWidth, map.zoom) != ConfigureResult::Ok)
        return failed(
            RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Configure, "Not enough memory for the planet's grid");
    // A stage that ran out of memory leaves a planet that only looks
    // finished: no maps or files of it.
    const bool generated = asked.generate ? asked.generate(world, parameters, ProgressRelay::engineReport)
                                          : world.generate(parameters, ProgressRelay::engineReport);
    if (!generated)
        return failed(
            RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Generate, "Not enough memory to generate the planet");
    finished = FinishedPlanet::make(world, parameters, map);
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
    try {
        return run(progress);
    } catch (const std::bad_alloc&) {
        return failed(RunOutcome::Failure::OutOfMemory, RunOutcome::Step::None, "Not enough memory to finish the run");
    } catch (const std::exception& error) {
        return failed(RunOutcome::Failure::Other, RunOutcome::Step::None, error.what());
    }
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
        std::snprintf(text, sizeof text, "Not enough memory: this run needs %.0f MiB, %.0f MiB are available",
            needed / 1048576.0, available / 1048576.0);
        RunOutcome outcome = failed(RunOutcome::Failure::OutOfMemory, RunOutcome::Step::MemoryCheck, text);
        outcome.bytesNeeded = needed;
        outcome.bytesAvailable = available;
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
    const bool drawsMaps = needsMaps();
    const bool samplesLayers = needsLayers();
    ProgressRelay relay(progress, (drawsMaps ? 3 : 0) + (samplesLayers ? 1 : 0), !madeFromFinished);
    if (!madeFromFinished) {
        if (RunOutcome made = makePlanet(); !made)
            return made;
    }
    const FinishedPlanet& planet = *finished;

    if (drawsMaps) {
        RenderOptions options;
        options.progress = ProgressRelay::drawReport;
        options.threads = asked.threads;
        options.projection = projection.get();
        if (!MapRenderer(options).drawMaps(drawn, map.mapWidth, colourMapHeight(), map.altShadeMul, planet))
            return failed(
                RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Draw, "Not enough memory to draw the maps");
    }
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
    products.files = nlohmann::ordered_json::object();
    for (const auto& writer : asked.writers)
        products.files[writer->fileName()] = writer->description(products);
    const int files = static_cast<int>(asked.writers.size());
    const auto report = [&relay](const char* message, int written, int total) { relay.write(message, written, total); };
    const int writeThreads = asked.writeInOrder ? 1 : asked.threads;
    if (RunOutcome written
        = writeFiles(asked.writers, asked.folder, products, staged.get(), writeThreads, report, asked.filePlaced);
        !written) {
        written.step = RunOutcome::Step::Write;
        return written;
    }
    if (files > 0)
        relay.write("Files written", files, files);
    return {};
}
