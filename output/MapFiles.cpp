// The renderer's maps saved as bitmap files, where every file is written.
#include "MapRenderer.h"

#include <utility>

#include "BitmapFile.h"
#include "MapImages.h"

// Both maps are drawn before any file is touched, so running out of memory writes nothing.
RenderOutcome MapRenderer::render(const char* groundFileName, const char* compositeFileName, int width, int height,
    float altShadeMul, const FinishedPlanet& planet, BitmapLayout layout) const
{
    RenderOutcome outcome;
    MapImages maps;
    if (!drawMaps(maps, width, height, altShadeMul, planet)) {
        outcome.failure = RenderOutcome::Failure::OutOfMemory;
        return outcome;
    }
    // The order decides which file is tried first and so which one a failure names.
    const std::pair<const char*, const Image*> files[]
        = {{groundFileName, &maps.ground}, {compositeFileName, &maps.composite}};
    for (const auto& [name, image] : files) {
        if (!name)
            continue;
        int error = 0;
        if (!image->save(name, layout, &error)) {
            outcome.failure = RenderOutcome::Failure::CannotWrite;
            outcome.fileName = name;
            outcome.systemError = error;
            // Returning at once leaves the later file unattempted; a ground map already saved
            // stays in place.
            return outcome;
        }
    }
    return outcome;
}
