#pragma once
// The orthographic globe drawn on the CPU: an equirectangular map wrapped on
// a sphere seen from far above one point, black space around it, the rim
// blended into the black over one pixel so the edge is soft.
//
// Which point of the sphere a view pixel shows is the renderer's projection
// seam's answer (Projection.h): the orthographic projection centred on the
// camera's centre, PROJ's +proj=ortho on a sphere of radius 1, whose plane
// units are globe radii. The middle of pixel (column, row) is the plane point
//   x = (column + 0.5 - cx) / radius,   y = (cy - (row + 0.5)) / radius
// (x east, y north; cx, cy the view's centre, radius the globe's in pixels).
//
// Plain C++ (no Qt), beside the other projections; the desktop program
// draws its globe windows with it. Pixels are
// 0xAARRGGBB words, rows top-down. The map's rows run from the north pole
// (row 0) to the south pole, its columns from longitude -180 (column 0)
// eastward, as GeoCoordinates.h places the map's degrees; a BMP stores the
// same picture bottom-up.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Projection.h"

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

// Draws globes for one view and keeps what the next redraw can reuse: the
// projection for the camera's centre, made again only when the centre moves
// (a drag step; a zoom, a resize or a repaint keeps it), and each worker
// thread's transform and row buffers, made again only for a new projection.
// One renderer draws one picture at a time.
class GlobeRenderer {
public:
    GlobeRenderer() = default;
    GlobeRenderer(const GlobeRenderer&) = delete;
    GlobeRenderer& operator=(const GlobeRenderer&) = delete;

    // Draws the map on the globe into every pixel of the target, sharing the
    // rows between threads (0: one per core). An empty map leaves only space,
    // and so does a centre PROJ cannot project from.
    void draw(const GlobePixels& map, const GlobeTarget& target, const GlobeCamera& camera, int threads = 0);

private:
    // One thread's tools. A transform is not thread safe, so each worker has
    // its own; the row buffers hold the plane points of one row's globe
    // pixels, converted in one call.
    struct Worker {
        std::unique_ptr<ProjectionTransform> transform;
        unsigned projectionNumber = 0; // the projection the transform was made from
        std::vector<double> x;         // plane x, then longitude in degrees
        std::vector<double> y;         // plane y, then latitude in degrees
        std::vector<std::uint8_t> onMap;
        std::vector<int> column;      // the view column of each point
        std::vector<double> coverage; // 0..1: the share of the pixel inside the disc
    };

    struct Disc; // where the globe lies in the picture being drawn

    // Makes the projection for this centre unless it is the last one's.
    void centreOn(LonLat centre);
    static void drawRow(Worker& worker, const GlobePixels& map, const GlobeTarget& target, const Disc& disc, int row);

    std::unique_ptr<Projection> projection; // null: no centre yet, or PROJ refused it
    LonLat projectionCentre;                // the centre it was made for
    unsigned projectionNumber = 0;          // counts the projections made, so workers see a new one
    std::vector<Worker> workers;
};

// Draws one picture with a renderer of its own (the projection is made for
// it); a view that redraws keeps a GlobeRenderer instead.
void drawGlobe(const GlobePixels& map, const GlobeTarget& target, const GlobeCamera& camera, int threads = 0);
