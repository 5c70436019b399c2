#include "ProjectionOption.h"

#include "Projection.h"

bool applyProjection(const std::string& text, const std::string& boundsText, MapRequest& request, std::string& reason)
{
    std::optional<GeoBounds> bounds;
    if (!boundsText.empty()) {
        GeoBounds read;
        if (!parseBounds(boundsText, read, reason)) {
            reason = "--bounds: " + reason;
            return false;
        }
        bounds = read;
    }
    // Made once here only to be checked, so a refused string stops the
    // command before any work; the run makes its own from the same text.
    std::string error;
    if (!makeProjection(text, bounds, error)) {
        // The projection alone may be fine: then the bounds are at fault.
        std::string alone;
        reason = (bounds && makeProjection(text, alone) ? "--bounds: " : "--projection: ") + error;
        return false;
    }
    request.projection = text;
    request.bounds = bounds;
    return true;
}
