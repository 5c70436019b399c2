#pragma once
// The orthographic globe drawn on the CPU: an equirectangular map wrapped on
// a sphere seen from far above one point, black space around it, the rim
// blended into the black over one pixel so the edge is soft.
//
// Plain C++ (no Qt) so that the benchmark can time it alone. Pixels are
// 0xAARRGGBB words, rows top-down. The map's rows run from the north pole
// (row 0) to the south pole, its columns from longitude -180 (column 0)
// eastward, as GeoCoordinates.h places the map's degrees; a BMP stores the
// same picture bottom-up.
#include <cstddef>
#include <cstdint>

// Where the globe is seen from and how large it is drawn.
struct GlobeCamera {
    double centreLonDegrees = 0.0; // the point under the view's centre pixel
    double centreLatDegrees = 0.0;
    double zoom = 1.0; // 1: the globe fills 90 % of the view's shorter side
};

struct GlobePixels {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0; // words from one row to the next
};

struct GlobeTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
};

inline constexpr std::uint32_t GlobeSpace = 0xFF000000u; // the black around the globe
inline constexpr double GlobeMinZoom = 0.25;
inline constexpr double GlobeMaxZoom = 32.0;

// The globe's radius in pixels for a view of this size.
double globeRadius(int viewWidth, int viewHeight, double zoom);

// The view's centre: the middle of pixel (width / 2, height / 2), so that
// this pixel shows exactly the camera's centre point.
double globeCentreX(int viewWidth);
double globeCentreY(int viewHeight);

// The camera after the surface was dragged by (dx, dy) pixels (y downward):
// the point under the mouse follows it, so a drag of one radius to the right
// turns the globe one radian eastward (the centre longitude falls). The
// latitude stops at the poles; the longitude wraps into -180..180.
GlobeCamera turnedBy(const GlobeCamera& camera, double dx, double dy, double radiusPixels);

// Draws the map on the globe into every pixel of the target, sharing the rows
// between threads (0: one per core). An empty map leaves only space.
void drawGlobe(const GlobePixels& map, const GlobeTarget& target, const GlobeCamera& camera, int threads = 0);
