// Sampling the layers: every lattice cell's centre is a sphere direction
// located on the grid and interpolated, as the renderer does for its pixels
// (same functions, same precision, same bits for the same point), then split
// into the layer planes.
#include "DataLayers.h"

#include <new>

#include "RowWorkers.h"
#include "SampleGrid.h"
#include "SampleLocator.h"

namespace {

// Looked up by the numeric value of Layer, so the entries must keep the enum's order.
constexpr LayerInfo Infos[LayerCount] = {
    {"elevation", "elevation units", "rock height; the sea level is in planet.json"},
    {"temperature", "degrees Celsius", "surface temperature"},
    {"moisture", "fraction 0..1", "air moisture over the point"},
    {"rainfall", "moisture units (1/10000 elevation unit of water)", "rain of the last climate turn"},
    {"water_depth", "elevation units", "standing or running water"},
    {"water_flow", "elevation units per turn", "water that ran through the point in the last turn"},
    {"soil", "elevation units", "loose soil on the rock, 0..0.05"},
};

// Stands in for the first entry of Infos in the world variant; its unit holds only because sample
// converts that plane to metres.
constexpr LayerInfo WorldElevation
    = {"elevation", "metres above sea level", "height of the ground or of a lake's surface; 0 is the sea level"};

} // namespace

const LayerInfo& layerInfo(Layer layer, EngineVariant variant)
{
    return variant == EngineVariant::World && layer == Layer::Elevation ? WorldElevation : layerInfo(layer);
}

const LayerInfo& layerInfo(Layer layer)
{
    // No range check: layer must be one of the LayerCount enumerators.
    return Infos[static_cast<int>(layer)];
}

double DataLayers::bytesNeeded(int w, int h)
{
    // Multiplied in double, so a large lattice cannot overflow int; 4 x 2 cells give 7 * 4 * 8 =
    // 224 bytes before largeBlockBytes.
    return largeBlockBytes(
        static_cast<double>(LayerCount) * sizeof(float) * static_cast<double>(w) * static_cast<double>(h));
}

bool DataLayers::sample(const FinishedPlanet& planet, int w, int h, int threads)
{
    try {
        // Gives up the old planes before the new ones are allocated, so the two sets are never
        // held together.
        LargeTable<float>().swap(values);
        values.resize(static_cast<std::size_t>(LayerCount) * w * h);
    } catch (const std::bad_alloc&) {
        LargeTable<float>().swap(values);
        // Keeps the size in step with the emptied table, since at() computes its index from it.
        width = height = 0;
        return false;
    }
    width = w;
    height = h;
    variant = planet.params().variant;
    const bool metres = variant == EngineVariant::World;
    const PlanetParams& params = planet.params();
    const SampleGrid& grid = planet.values();
    // Still a success: the size is set and the planes stay as resize left them.
    if (grid.empty() || w == 0)
        return true;
    // MapRenderer::locateSample builds these faces on every call; the
    // lattice builds them once.
    const SampleLocator locator(planet.shape());
    const std::size_t plane = static_cast<std::size_t>(w) * h;
    // Each row writes only its own cells in every plane, so rows can run in any order on any
    // thread.
    forEachRow(
        h, threads,
        [&](int y) {
            const float v = cellLatFraction(y, h);
            for (int x = 0; x < w; ++x) {
                const float u = cellLonFraction(x, w);
                const SurfacePoint p = grid.interpolate(locator.locate(Planet::directionAt(v, u), v, u));
                float* cell = values.data() + static_cast<std::size_t>(y) * w + x;
                // Must follow the order of Layer, as the position here selects the plane.
                const float layerValues[LayerCount] = {metres ? elevationMetres(p.elevation, params) : p.elevation,
                    p.temperature, p.moisture, p.rainfall, p.waterDepth, p.waterFlow, p.soil};
                // cell points into the first plane, and each further layer lies plane values on.
                // In a 4 x 2 lattice, cell (1, 1) is value 5 and its temperature 5 + 8 = 13, where
                // at() looks: (1 * 2 + 1) * 4 + 1.
                for (int layer = 0; layer < LayerCount; ++layer)
                    cell[layer * plane] = layerValues[layer];
            }
        },
        nullptr, nullptr);
    return true;
}
