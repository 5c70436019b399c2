#pragma once
// Maps of a planet: the ground-cover map and the six-panel composite, in the
// built-in equirectangular projection or any other (Projection.h). Saving
// them is output/'s (MapFiles.h).

#include "FinishedPlanet.h"
#include "Image.h"
#include "Projection.h"

struct MapImages;
struct ColourScales;

struct RenderOptions {
    // Desktop reports ("Creating maps", "Creating rivers", "Creating
    // bitmaps"), always from the thread that draws the maps, with fractions
    // that never fall within one message. Null: no reports (console).
    ProgressCallback progress = nullptr;
    int threads = 0; // rendering threads, 0 = every core; the maps are the same for any count
    // The map's projection, owned by the caller and kept alive while it
    // renders. Null or equirectangular: the built-in map, W x H with H = W / 2
    // as the programs pass it. Any other: the projection's extent fills the
    // W x H picture; pass projection->mapHeight(W) as H to keep its shape.
    // Pixels off the map stay black and are marked in MapImages::coverage.
    const Projection* projection = nullptr;
    // Where the pictures take their blocks (the run's store, which outlives
    // them); null: from the system.
    LargeBlockStore* blocks = nullptr;
};

class MapRenderer {
public:
    explicit MapRenderer(RenderOptions chosen = {})
        : options(chosen)
    {
    }

    // Draws the maps without saving them: the seven W x H maps, rivers drawn
    // over the ground map and the soil panel, and the composite. False when
    // the pictures cannot be allocated (or, for a projected map, its
    // coverage and PROJ's objects).
    bool drawMaps(MapImages& maps, int width, int height, float altShadeMul, const FinishedPlanet& planet) const;

    // Bytes one render of a width x height map holds at once; a projected
    // map (not the built-in one) also holds its coverage.
    static double bytesNeeded(int width, int height, bool projected = false);

    // The grid sample a sphere direction points at, found by projecting it
    // onto the icosahedron's faces; (latFraction, lonFraction) are the same
    // point's map coordinates and choose the first diamond tried.
    static GridSample locateSample(const Planet& planet, const Vec3& direction, float latFraction, float lonFraction);

    // Sets pixel (x, y) of the seven W x H maps from the point and its
    // relief neighbour (null on the top row).
    static void colourPixel(MapImages& maps, int x, int y, const SurfacePoint& point, const SurfacePoint* neighbour,
        float altShadeMul, const ColourScales& scales);

private:
    bool drawProjectedMaps(
        MapImages& maps, int width, int height, float altShadeMul, const FinishedPlanet& planet) const;

    RenderOptions options;
};
