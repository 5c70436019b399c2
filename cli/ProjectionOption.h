#pragma once
// The one place where the --projection text becomes a map setting.
#include <string>

#include "MapRequest.h"

// Sets the request's projection from the option's text; false with a reason
// naming the text when it is not a projection the renderer can draw.
bool applyProjection(const std::string& text, MapRequest& request, std::string& reason);
