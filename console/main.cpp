// GeoweaveTest: generates one planet from the command line, shows the
// progress of every stage as a line of dots and prints the planet's
// statistics.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "ColourMapWriters.h"
#include "OutputCheck.h"
#include "PlanetRun.h"
#include "RunSettings.h"

namespace {

// Text that cannot reach standard output (a full disk, a closed file) ends
// the run with status 1: going on would lose the progress and the summary
// without a word. The reason goes to standard error, the one place left.
void flushOrEnd()
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return;
    std::fprintf(stderr, "Cannot write standard output: %s\n", errno ? std::strerror(errno) : "write failed");
    std::exit(1);
}

// One heading per stage, then dots up to 60 x the overall fraction.
struct DotLine {
    const char* shownMessage = nullptr;
    int shownDots = 0;

    void show(float fraction, const char* message)
    {
        if (!shownMessage || std::strcmp(message, shownMessage) != 0) {
            std::printf("\n%s\n", message);
            flushOrEnd();
            shownMessage = message;
            shownDots = 0;
        }
        const int dots = static_cast<int>(60.0f * fraction);
        if (dots > shownDots) {
            for (int i = shownDots; i < dots; ++i)
                std::fputc('.', stdout);
            flushOrEnd();
            shownDots = dots;
        }
    }
};

// The run's files: the two maps with -o, none otherwise. Their names are
// used as given (relative to the working folder).
RunRequest requestFor(const RunSettings& settings, const PlanetParams& params, FrameContext& frames)
{
    RunRequest request;
    MapRequest& map = request.map;
    map.seed = static_cast<std::uint32_t>(settings.seed);
    map.mapWidth = settings.mapWidth;
    map.mapHeight = settings.mapHeight;
    map.zoom = settings.zoom;
    map.takeFrom(params);
    map.altShadeMul = frames.altShadeMul;
    map.variant = EngineVariant::Console;
    request.folder = "";
    if (settings.finalMaps) {
        request.writers.push_back(std::make_shared<BitmapWriter>(MapPicture::Ground, settings.imageName));
        request.writers.push_back(std::make_shared<BitmapWriter>(MapPicture::Composite, CompositeName));
    }
    request.frameCallback = params.frameCallback;
    request.frameContext = params.frameContext;
    return request;
}

// The run's failure in this program's words.
void printFailure(const RunOutcome& outcome, const RunSettings& settings)
{
    switch (outcome.step) {
    case RunOutcome::Step::MemoryCheck:
        if (outcome.failure == RunOutcome::Failure::OutOfMemory)
            std::printf("Not enough memory: a %d pixel map at zoom %g needs %.0f MiB, %.0f MiB are available\n",
                settings.mapWidth, static_cast<double>(settings.zoom), mebibytesNeeded(outcome),
                mebibytesAvailable(outcome));
        else
            std::printf("%s\n", outcome.message.c_str());
        break;
    case RunOutcome::Step::Configure:
        std::printf("%s\n", outcome.message.c_str());
        break;
    case RunOutcome::Step::Draw:
        std::printf("\nNot enough memory to draw a %d x %d map\n", settings.mapWidth, settings.mapHeight);
        break;
    default:
        std::printf("\n%s\n", outcome.message.c_str());
        break;
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::time_t start = std::time(nullptr);
    // Past a file-size limit a write should fail with EFBIG and be reported
    // like any other failed write, not kill the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that goes away (| head -1) makes a write fail with EPIPE,
    // which ends the run like any lost standard output, instead of the
    // signal killing it with its staging folder left behind.
    std::signal(SIGPIPE, SIG_IGN);

    PlanetParams params;
    params.moistureDraw = 0.02f;
    RunSettings settings;
    FrameContext frames;
    if (readOptions(argc, argv, settings, params, frames) == OptionsResult::Stop)
        return 1;

    if (!outputsCanBeWritten(settings, frames))
        return 1;
    PlanetRun run(requestFor(settings, params, frames));
    frames.params = &run.params();
    frames.planet = &run.planet();
    frames.mapWidth = settings.mapWidth;
    frames.mapHeight = settings.mapHeight;

    DotLine dots;
    const RunOutcome outcome = run.execute([&dots](const RunProgress& report) {
        if (report.phase == RunProgress::Phase::Generate)
            dots.show(report.fraction, report.message);
    });
    if (!outcome) {
        printFailure(outcome, settings);
        return 1;
    }
    const PlanetParams& result = run.params();

    std::printf("Elev(%f,%f), sealevel(%f), waterflowing(%f), rainfall(%f),\ntemp(%f,%f), TileElevDiff(%f)\n",
        static_cast<double>(result.elevationLow), static_cast<double>(result.elevationHigh),
        static_cast<double>(result.seaLevel), static_cast<double>(result.waterFlowing),
        static_cast<double>(result.rainfall), static_cast<double>(result.temperatureLow),
        static_cast<double>(result.temperatureHigh), static_cast<double>(result.tileElevDiff));
    std::printf("Generation took %d seconds.\n", static_cast<int>(std::time(nullptr) - start));
    flushOrEnd();
    return 0;
}
