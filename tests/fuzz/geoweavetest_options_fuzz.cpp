// Fuzz target for GeoweaveTest's options (readOptions). Any command line
// either asks for a run with settings the engine takes (every value finite,
// the width, zoom, turns and share cap positive, an image name that fits) or
// stops after the help; nothing may crash or hang. What it prints is fixed
// by the console's black-box tests, not here.
#include <cmath>
#include <cstdio>

#include "FuzzArguments.h"
#include "RunSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Help, warnings and errors go to standard output.
    return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzArguments args("GeoweaveTest", data, size);
    RunSettings settings;
    PlanetParams params;
    FrameContext frames;
    if (readOptions(args.argc(), args.argv(), settings, params, frames) == OptionsResult::Stop)
        return 0;
    require(settings.mapWidth >= 1 && settings.mapHeight == settings.mapWidth / 2);
    require(std::isfinite(settings.zoom) && settings.zoom > 0.0f);
    require(params.turns >= 1);
    require(std::isfinite(params.shareCap) && params.shareCap > 0.0f);
    require(std::isfinite(params.riverFraction) && params.riverFraction >= 0.0f);
    require(std::isfinite(params.seaFraction) && std::isfinite(params.ratio) && std::isfinite(frames.altShadeMul));
    require(!settings.imageName.empty() && settings.imageName.size() <= 511);
    require(settings.framesOn == (params.frameCallback != nullptr));
    return 0;
}
