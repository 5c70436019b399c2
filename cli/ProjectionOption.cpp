#include "ProjectionOption.h"

#include "Projection.h"

bool applyProjection(const std::string& text, MapRequest& request, std::string& reason)
{
    // Made once here only to be checked, so a refused string stops the
    // command before any work; the run makes its own from the same text.
    std::string error;
    if (!makeProjection(text, error)) {
        reason = "--projection: " + error;
        return false;
    }
    request.projection = text;
    return true;
}
