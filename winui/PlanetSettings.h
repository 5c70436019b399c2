#pragma once
// The New Planet settings: the application keeps the last used ones for the
// rest of the run (never on disk), the dialog edits a copy, and every planet
// document keeps the copy it was made from.
#include <cstdint>

struct PlanetSettings {
    virtual ~PlanetSettings() = default;

    int widthChoice = 0;                // map-size radio button: 0-8 preset, 9 custom
    int zoomChoice = 0;                 // zoom radio button: 0-8 preset, 9 custom
    int randomSeed = 0;                 // 1: the seed comes from the clock at Generate
    int width = 1280;                   // equatorial map width, pixels
    float zoom = 1.67f;                 // zoom factor
    float landPercent = 40.0f;          // percent of the whole surface that is land
    float riverPercent = 0.0f;          // percent of the land with rivers
    float interiorPointsPerSeed = 5.0f; // 1-100; the terrain ratio is its inverse
    float shareCapNumber = 5.0f;        // 1-5; the share cap is its inverse
    int iterations = 80;                // climate turns
    std::uint32_t seed = 19800518;      // random seed
    float altitudeShading = 1.0f;       // relief-shading multiplier
    char fileName[260] = "grnd.bmp";    // ground-cover map, written and then opened
};
