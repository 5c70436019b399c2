#pragma once
// The renderer's maps saved as the two bitmap files of the older programs:
// the ground-cover map and the composite.
#include <string>

#include "BitmapLayout.h"
#include "FinishedPlanet.h"
#include "MapRenderer.h"

struct MapImages;

// What became of drawing and saving the maps. The maps themselves are the
// same whatever the thread count; only the files can fail.
struct RenderOutcome {
    enum class Failure { None, OutOfMemory, CannotWrite };
    Failure failure = Failure::None;
    std::string fileName; // the file that could not be written
    int systemError = 0;  // errno of that failure, -1 for a name that is no regular file, 0 when unknown

    explicit operator bool() const { return failure == Failure::None; }
};

// Saves the ground-cover map and then the composite under the given names,
// each whole or not at all (saveBitmap); a null name skips that file. Stops
// at the first file that cannot be written (the composite is not attempted
// when the ground map failed).
RenderOutcome saveMapFiles(
    const MapImages& maps, const char* groundFileName, const char* compositeFileName, BitmapLayout layout);

// Draws the maps of width x height pixels with renderer (MapRenderer::drawMaps)
// and saves them as saveMapFiles does. Changes nothing of the planet. A
// height of 1 draws the equator; a width or height of 0 gives empty pictures.
RenderOutcome renderMapFiles(const MapRenderer& renderer, const char* groundFileName, const char* compositeFileName,
    int width, int height, float altShadeMul, const FinishedPlanet& planet,
    BitmapLayout layout = BitmapLayout::Console);
