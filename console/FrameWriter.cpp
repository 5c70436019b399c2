// Frame files and the finished planet's maps.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FrameWriter.h"
#include "MapFiles.h"
#include "ReplacementFile.h"

namespace {

std::string escapePercent(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

} // namespace

void printCannotWrite(const std::string& fileName, int systemError)
{
    const char* reason = "write failed";
    if (systemError == ReplacementFile::NotRegularFile)
        reason = "not a regular file";
    else if (systemError != 0)
        reason = std::strerror(systemError);
    std::printf("\nCannot write \"%s\": %s\n", fileName.c_str(), reason);
    std::fflush(stdout);
}

std::string groundPatternFor(const std::string& imageName)
{
    const size_t dot = imageName.rfind('.');
    if (dot == std::string::npos)
        return escapePercent(imageName) + "%04d";
    return escapePercent(imageName.substr(0, dot)) + "%04d" + escapePercent(imageName.substr(dot));
}

std::string frameName(const std::string& pattern, int turn)
{
    const int length = std::snprintf(nullptr, 0, pattern.c_str(), turn);
    std::string name(static_cast<size_t>(length), '\0');
    std::snprintf(name.data(), name.size() + 1, pattern.c_str(), turn);
    return name;
}

bool renderMaps(const char* groundName, const char* compositeName, int width, int height, float altShadeMul,
    const PlanetParams& params, const Planet& planet)
{
    // A frame is drawn like any finished planet, from a view of the planet
    // as it stands before the turn: no rivers yet, the starting thresholds.
    MapRequest map;
    map.mapWidth = width;
    map.mapHeight = height;
    map.altShadeMul = altShadeMul;
    map.takeFrom(params);
    const std::shared_ptr<const FinishedPlanet> view = FinishedPlanet::make(planet, params, map);
    RenderOutcome outcome;
    if (view)
        outcome = renderMapFiles(MapRenderer(), groundName, compositeName, width, height, altShadeMul, *view);
    else
        outcome.failure = RenderOutcome::Failure::OutOfMemory;
    switch (outcome.failure) {
    case RenderOutcome::Failure::None:
        return true;
    case RenderOutcome::Failure::OutOfMemory:
        std::printf("\nNot enough memory to draw a %d x %d map\n", width, height);
        break;
    case RenderOutcome::Failure::CannotWrite:
        printCannotWrite(outcome.fileName, outcome.systemError);
        break;
    }
    std::fflush(stdout);
    return false;
}

int writeFrame(int turn, void* context)
{
    const FrameContext& frames = *static_cast<const FrameContext*>(context);
    const std::string groundName = frameName(frames.groundPattern, turn);
    const std::string compositeName = frameName(frames.compositePattern, turn);
    // The engine cannot be stopped from a callback and a video with a missing
    // frame is worthless, so the run ends at the first frame that fails.
    if (!renderMaps(groundName.c_str(), compositeName.c_str(), frames.mapWidth, frames.mapHeight, frames.altShadeMul,
            *frames.params, *frames.planet))
        std::exit(1);
    return 0;
}
