#pragma once
// The planet page (index.html) as the build bundles it from web/src: one
// HTML text with its script and style inline. A writer puts the planet's
// data where PageDataMarker stands, once, and copies the rest as it is.
#include <string_view>

inline constexpr std::string_view PageDataMarker = "<!--planet-data-->";

std::string_view pageTemplate();
