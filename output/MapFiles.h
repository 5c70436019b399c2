#pragma once
// The two map files of a render: the ground-cover map and the composite,
// drawn by the renderer and written by the bitmap encoder (BitmapFile.h).
#include <string>

#include "BitmapLayout.h"
#include "MapRenderer.h"

// What became of a render. The maps themselves are the same whatever the
// thread count; only the files can fail.
struct RenderOutcome {
    enum class Failure { None, OutOfMemory, CannotWrite };
    Failure failure = Failure::None;
    std::string fileName; // the file that could not be written
    int systemError = 0;  // errno of that failure, ReplacementFile::NotRegularFile, 0 when unknown

    explicit operator bool() const { return failure == Failure::None; }
};

// Draws the maps of width x height pixels with the renderer and saves the
// ground-cover map and then the composite (2W x 3H) under the given names,
// each whole or not at all (saveBitmap); a null name skips that file. Stops
// at the first file that cannot be written (the composite is not attempted
// when the ground map failed). Reads the planet and the parameters, changes
// nothing. A height of 1 draws the equator; a width or height of 0 gives
// empty pictures.
RenderOutcome renderMapFiles(const MapRenderer& renderer, BitmapLayout layout, const char* groundFileName,
    const char* compositeFileName, int width, int height, float altShadeMul, const FinishedPlanet& planet);
