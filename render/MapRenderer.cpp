// Placeholder until the renderer lands.
#include "MapRenderer.h"

RenderOutcome MapRenderer::render(const char*, const char*, int, int, float, const PlanetParams&, const Planet&) const
{
    return {};
}

double MapRenderer::bytesNeeded(int width, int height)
{
    // Seven W x H pictures and the 2W x 3H composite, three bytes a pixel.
    return 39.0 * static_cast<double>(width) * static_cast<double>(height);
}
