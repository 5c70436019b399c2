#pragma once
// The one place where the --projection and --bounds texts become map
// settings.
#include <string>

#include "MapRequest.h"

// Sets the request's projection and bounds (empty text: none) from the
// options' texts; false with a reason naming the option and its text when
// the bounds cannot be read or the projection cannot be drawn, or drawn
// for those bounds.
bool applyProjection(const std::string& text, const std::string& boundsText, MapRequest& request, std::string& reason);
