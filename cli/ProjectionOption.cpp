#include "ProjectionOption.h"

bool applyProjection(const std::string& text, MapRequest& request, std::string& reason)
{
    // The renderer draws the equirectangular projection only; further
    // projections are recognised here and handed to the render options.
    if (text == "equirectangular") {
        request.projection = text;
        return true;
    }
    reason = "--projection: unknown projection \"" + text + "\" (available: equirectangular)";
    return false;
}
