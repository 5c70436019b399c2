#pragma once
// What one planet and its maps are made from: the seed, the map size and every
// engine setting a front end can change. planet.json records it whole.
#include <cstdint>
#include <optional>
#include <string>

#include "Image.h" // BitmapLayout
#include "MapRegion.h"
#include "PlanetParams.h"

struct MapRequest {
    std::uint32_t seed = 19800518;
    int mapWidth = 512;          // pixels
    int mapHeight = 256;         // pixels, mapWidth / 2 unless a front end says otherwise
    float zoom = 1.0f;           // > 0; higher means fewer surface points
    float ratio = 0.2f;          // PlanetParams::ratio
    float seaFraction = 0.75f;   // 0..1 of the surface below sea level
    float riverFraction = 0.05f; // 0..1 of the land points with rivers
    int turns = 10;              // climate turns, >= 1
    float shareCap = 0.2f;       // > 0
    float moistureDraw = 0.02f;  // what both front ends set, not the engine's 0.01
    float altShadeMul = 1.0f;    // relief shading multiplier
    EngineVariant variant = EngineVariant::Console;
    float reliefMetres = 8000.0f;               // world variant: highest peak above sea level
    std::string projection = "equirectangular"; // of the colour maps; data files are always longitude/latitude
    std::optional<GeoBounds> bounds;            // region of the colour maps; none: whole map or default region

    // Bitmap header that goes with the variant: 54 bytes for the console's,
    // 58 for the desktop's.
    BitmapLayout bitmapLayout() const
    {
        return variant == EngineVariant::Desktop ? BitmapLayout::Desktop : BitmapLayout::Console;
    }

    // Copies the engine settings into a fresh parameters record.
    void applyTo(PlanetParams& params) const
    {
        params.ratio = ratio;
        params.seaFraction = seaFraction;
        params.riverFraction = riverFraction;
        params.turns = turns;
        params.shareCap = shareCap;
        params.moistureDraw = moistureDraw;
        params.variant = variant;
        params.seed = seed;
        params.reliefMetres = reliefMetres;
    }

    // The inverse of applyTo: takes the engine settings a front end has
    // filled into a parameters record.
    void takeFrom(const PlanetParams& params)
    {
        ratio = params.ratio;
        seaFraction = params.seaFraction;
        riverFraction = params.riverFraction;
        turns = params.turns;
        shareCap = params.shareCap;
        moistureDraw = params.moistureDraw;
        variant = params.variant;
        reliefMetres = params.reliefMetres;
    }
};
