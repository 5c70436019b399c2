// GeoweaveTest: generates one planet from the command line, shows the
// progress of every stage as a line of dots and prints the planet's
// statistics.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "MapRenderer.h"
#include "OutputCheck.h"
#include "Planet.h"
#include "RandomSource.h"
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
const char* shownMessage = nullptr;
int shownDots = 0;

void showProgress(float fraction, const char* message)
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

// Everything the run will hold at once must fit before anything is touched.
bool fitsInMemory(const RunSettings& settings)
{
    const std::int64_t gridSize = Planet::gridSizeFor(settings.mapWidth, settings.zoom);
    const double maps = MapRenderer::bytesNeeded(settings.mapWidth, settings.mapHeight);
    const double needed = Planet::bytesNeeded(
        gridSize, settings.framesOn ? maps : 0.0, settings.framesOn || settings.finalMaps ? maps : 0.0);
    const double available = Planet::availableMemory();
    if (gridSize != 0 && needed <= available)
        return true;
    if (gridSize == 0)
        std::printf("A %d pixel map at zoom %g needs a grid too large to address\n", settings.mapWidth,
            static_cast<double>(settings.zoom));
    else
        std::printf("Not enough memory: a %d pixel map at zoom %g needs %.0f MiB, %.0f MiB are available\n",
            settings.mapWidth, static_cast<double>(settings.zoom), needed / 1048576.0, available / 1048576.0);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const std::time_t start = std::time(nullptr);
    // Past a file-size limit a write should fail with EFBIG and be reported
    // like any other failed write, not kill the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);

    PlanetParams params;
    params.moistureDraw = 0.02f;
    RunSettings settings;
    FrameContext frames;
    if (readOptions(argc, argv, settings, params, frames) == OptionsResult::Stop)
        return 1;

    if (!outputsCanBeWritten(settings, frames))
        return 1;
    seedRandom(static_cast<std::uint32_t>(settings.seed));
    if (!fitsInMemory(settings))
        return 1;
    Planet planet;
    if (planet.configure(settings.mapWidth, settings.zoom) != ConfigureResult::Ok) {
        std::printf("Not enough memory for the planet's grid\n");
        return 1;
    }
    frames.params = &params;
    frames.planet = &planet;
    frames.mapWidth = settings.mapWidth;
    frames.mapHeight = settings.mapHeight;

    // A stage that ran out of memory leaves a planet that only looks
    // finished: no summary and no maps of it.
    if (!planet.generate(params, showProgress)) {
        std::printf("\nNot enough memory to generate the planet\n");
        return 1;
    }

    if (settings.finalMaps
        && !renderMaps(settings.imageName.c_str(), CompositeName, settings.mapWidth, settings.mapHeight,
            frames.altShadeMul, params, planet))
        return 1;

    std::printf("Elev(%f,%f), sealevel(%f), waterflowing(%f), rainfall(%f),\ntemp(%f,%f), TileElevDiff(%f)\n",
        static_cast<double>(params.elevationLow), static_cast<double>(params.elevationHigh),
        static_cast<double>(params.seaLevel), static_cast<double>(params.waterFlowing),
        static_cast<double>(params.rainfall), static_cast<double>(params.temperatureLow),
        static_cast<double>(params.temperatureHigh), static_cast<double>(params.tileElevDiff));
    std::printf("Generation took %d seconds.\n", static_cast<int>(std::time(nullptr) - start));
    flushOrEnd();
    return 0;
}
