#pragma once
// Equirectangular maps of a planet: the ground-cover map and the six-panel
// composite, written as 24-bit bitmap files.
#include <string>

#include "BitmapLayout.h"
#include "Planet.h"

struct RenderOptions {
    BitmapLayout layout = BitmapLayout::Console; // header of the written files
    ProgressCallback progress = nullptr;         // desktop reports: "Creating maps", ...
    int threads = 0;                             // rendering threads, 0 = every core
};

// What became of a render. The maps themselves are the same whatever the
// thread count; only the files can fail.
struct RenderOutcome {
    enum class Failure { None, OutOfMemory, CannotWrite };
    Failure failure = Failure::None;
    std::string fileName; // the file that could not be written
    int systemError = 0;  // errno of that failure, 0 when unknown

    explicit operator bool() const { return failure == Failure::None; }
};

class MapRenderer {
public:
    explicit MapRenderer(RenderOptions chosen = {}) : options(chosen) {}

    // Draws the maps of width x height pixels and saves the ground-cover map
    // and the composite (2W x 3H) under the given names; a null name skips
    // that file. Reads the planet and the parameters, changes neither.
    RenderOutcome render(const char* groundFileName, const char* compositeFileName, int width, int height,
                         float altShadeMul, const PlanetParams& params, const Planet& planet) const;

    // Bytes one render of a width x height map holds at once.
    static double bytesNeeded(int width, int height);

private:
    RenderOptions options;
};
