// The renderer's maps saved as bitmap files, where every file is written.
#include "MapFiles.h"

#include <utility>

#include "BitmapFile.h"
#include "MapImages.h"

// Works through the name and picture pairs in order, so when the composite fails a ground file
// already saved stays in place. With both names null it succeeds without writing.
RenderOutcome saveMapFiles(
    const MapImages& maps, const char* groundFileName, const char* compositeFileName, BitmapLayout layout)
{
    RenderOutcome outcome;
    const std::pair<const char*, const Image*> files[]
        = {{groundFileName, &maps.ground}, {compositeFileName, &maps.composite}};
    for (const auto& [name, image] : files) {
        if (!name)
            continue;
        int error = 0;
        if (!saveBitmap(*image, name, layout, &error)) {
            outcome.failure = RenderOutcome::Failure::CannotWrite;
            // Copied into the outcome's own string, so it stays valid after the caller's pointer
            // is gone.
            outcome.fileName = name;
            outcome.systemError = error;
            return outcome;
        }
    }
    return outcome;
}

RenderOutcome renderMapFiles(const MapRenderer& renderer, const char* groundFileName, const char* compositeFileName,
    int width, int height, float altShadeMul, const FinishedPlanet& planet, BitmapLayout layout)
{
    MapImages maps;
    // A false result becomes OutOfMemory with an empty file name and system error 0, and
    // saveMapFiles is never reached.
    if (!renderer.drawMaps(maps, width, height, altShadeMul, planet)) {
        RenderOutcome outcome;
        outcome.failure = RenderOutcome::Failure::OutOfMemory;
        return outcome;
    }
    return saveMapFiles(maps, groundFileName, compositeFileName, layout);
}
