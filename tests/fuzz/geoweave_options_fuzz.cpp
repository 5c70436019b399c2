// Fuzz target for geoweave's options (parseCommandLine: no file is touched).
// Any command line either asks for a run whose every setting the engine and
// the writers accept, or is refused with a one-line reason; --help and
// --version end it. Nothing may crash, hang or throw.
#include <cmath>
#include <cstdio>

#include "CommandLine.h"
#include "FuzzArguments.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // --help and --version print; the fuzzer's own report goes to standard error.
    return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzArguments args("geoweave", data, size);
    const CommandLine line = parseCommandLine(args.argc(), args.argv());
    switch (line.outcome) {
    case CommandLine::Outcome::Exit:
        break;
    case CommandLine::Outcome::Failed: // only once the folder is prepared
        require(false);
        break;
    case CommandLine::Outcome::BadInput:
        require(!line.reason.empty());
        for (const char c : line.reason)
            require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        break;
    case CommandLine::Outcome::Run: {
        const MapRequest& map = line.request.map;
        require(line.reason.empty());
        require(map.mapWidth >= 4 && map.mapHeight == map.mapWidth / 2);
        require(std::isfinite(map.zoom) && map.zoom > 0.0f);
        require(map.seaFraction >= 0.0f && map.seaFraction <= 1.0f);
        require(map.riverFraction >= 0.0f && map.riverFraction <= 1.0f);
        require(map.turns >= 1);
        require(std::isfinite(map.ratio) && std::isfinite(map.altShadeMul));
        require(std::isfinite(map.shareCap) && map.shareCap > 0.0f);
        require(!map.projection.empty() && !line.request.folder.empty());
        require(!line.request.writers.empty());
        break;
    }
    }
    return 0;
}
