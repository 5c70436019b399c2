// The run's progress: the engine's generation counts for the first 80 % of
// the whole, drawing (each renderer message and the layer sampling one equal
// step) for the next 15 %, writing (one step per file) for the last 5 %.
// These shares only steer a progress bar's estimate of the time left.
#include "PlanetRun.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "DataLayers.h"
#include "FileWriting.h"
#include "MapImages.h"
#include "MapRenderer.h"
#include "RandomSource.h"

namespace {

constexpr float GenerateShare = 0.80f;
constexpr float DrawShare = 0.15f;
constexpr const char* SamplingMessage = "Sampling layers";

// Forwards the engine's and the renderer's plain reports to the run's
// reporter, which this thread's relay points at while a run works.
class ProgressRelay {
public:
    ProgressRelay(const RunProgressCallback& callback, int drawSteps)
        : reporter(callback)
        , steps(drawSteps)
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
        send(RunProgress::Phase::Draw, message, fraction, GenerateShare + DrawShare * step);
    }
    void write(const char* message, int file, int files)
    {
        const float fraction = static_cast<float>(file) / static_cast<float>(files);
        send(RunProgress::Phase::Write, message, fraction,
            GenerateShare + DrawShare + (1.0f - GenerateShare - DrawShare) * fraction);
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
    projection = makeProjection(asked.map.projection, projectionError);
    // The desktop variant never calls a frame callback.
    if (asked.map.variant == EngineVariant::Console) {
        parameters.frameCallback = asked.frameCallback;
        parameters.frameContext = asked.frameContext;
    }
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

double PlanetRun::bytesNeeded() const
{
    const std::int64_t gridSize = Planet::gridSizeFor(asked.map.mapWidth, asked.map.zoom);
    if (gridSize == 0)
        return 0.0;
    // Frames are drawn during the climate turns, final maps and layers after
    // generation, when the grid's tables have shrunk.
    const double maps = MapRenderer::bytesNeeded(
        asked.map.mapWidth, colourMapHeight(), projection && !projection->isEquirectangular());
    const bool frames = asked.frameCallback && asked.map.variant == EngineVariant::Console;
    double after = needsMaps() || frames ? maps : 0.0;
    if (needsLayers())
        after += DataLayers::bytesNeeded(asked.map.mapWidth, asked.map.mapHeight);
    return Planet::bytesNeeded(gridSize, frames ? maps : 0.0, after);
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

RunOutcome PlanetRun::execute(const RunProgressCallback& progress)
{
    const MapRequest& map = asked.map;
    if (!projection)
        return failed(RunOutcome::Failure::BadProjection, RunOutcome::Step::None, projectionError);
    const double needed = bytesNeeded();
    char text[200];
    if (needed == 0.0) {
        std::snprintf(text, sizeof text, "A %d pixel map at zoom %g needs a grid too large to address", map.mapWidth,
            static_cast<double>(map.zoom));
        return failed(RunOutcome::Failure::TooLarge, RunOutcome::Step::MemoryCheck, text);
    }
    const double available = Planet::availableMemory();
    if (needed > available) {
        std::snprintf(text, sizeof text, "Not enough memory: this run needs %.0f MiB, %.0f MiB are available",
            needed / 1048576.0, available / 1048576.0);
        RunOutcome outcome = failed(RunOutcome::Failure::OutOfMemory, RunOutcome::Step::MemoryCheck, text);
        outcome.bytesNeeded = needed;
        outcome.bytesAvailable = available;
        return outcome;
    }

    seedRandom(map.seed);
    if (world.configure(map.mapWidth, map.zoom) != ConfigureResult::Ok)
        return failed(
            RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Configure, "Not enough memory for the planet's grid");

    const bool drawsMaps = needsMaps();
    const bool samplesLayers = needsLayers();
    ProgressRelay relay(progress, (drawsMaps ? 3 : 0) + (samplesLayers ? 1 : 0));
    // A stage that ran out of memory leaves a planet that only looks
    // finished: no maps or files of it.
    if (!world.generate(parameters, ProgressRelay::engineReport))
        return failed(
            RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Generate, "Not enough memory to generate the planet");

    MapImages maps;
    if (drawsMaps) {
        RenderOptions options;
        options.layout = map.bitmapLayout();
        options.progress = ProgressRelay::drawReport;
        options.threads = asked.threads;
        options.projection = projection.get();
        if (!MapRenderer(options).drawMaps(maps, map.mapWidth, colourMapHeight(), map.altShadeMul, parameters, world))
            return failed(
                RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Draw, "Not enough memory to draw the maps");
    }
    DataLayers layers;
    if (samplesLayers) {
        relay.draw(0.0f, SamplingMessage);
        if (!layers.sample(world, map.mapWidth, map.mapHeight, asked.threads))
            return failed(RunOutcome::Failure::OutOfMemory, RunOutcome::Step::Sample,
                "Not enough memory to sample the data layers");
        relay.draw(1.0f, SamplingMessage);
    }

    RunProducts products{
        map, parameters, world, *projection, drawsMaps ? &maps : nullptr, samplesLayers ? &layers : nullptr, {}};
    products.files = nlohmann::ordered_json::object();
    for (const auto& writer : asked.writers)
        products.files[writer->fileName()] = writer->description(products);
    const int files = static_cast<int>(asked.writers.size());
    const auto report = [&relay](const char* message, int written, int total) { relay.write(message, written, total); };
    if (RunOutcome written = writeFiles(asked.writers, asked.folder, products, asked.threads, report); !written) {
        written.step = RunOutcome::Step::Write;
        return written;
    }
    if (files > 0)
        relay.write("Files written", files, files);
    return {};
}
