#pragma once
// Per-turn frames: with -v the console renders the planet before every
// climate turn into a numbered ground-cover map and composite.
#include <string>

#include "Planet.h"
#include "PlanetParams.h"

// The finished planet's composite (-o); the ground-cover map takes the image
// name.
constexpr const char* CompositeName = "all.bmp";

struct FrameContext {
    // printf-style patterns of the frame names; "%" of the image name is
    // escaped, so every other character is used literally.
    std::string groundPattern = "grnd%04d.bmp";
    std::string compositePattern = "all%04d.bmp";
    PlanetParams* params = nullptr;
    Planet* planet = nullptr;
    int mapWidth = 0;
    int mapHeight = 0;
    float altShadeMul = 1.0f;
};

// The ground pattern for an image name: the text before its last ".", then
// the turn, then the last "." and what follows ("my.planet.bmp" gives
// "my.planet%04d.bmp").
std::string groundPatternFor(const std::string& imageName);

// Formats a pattern with the turn number (at least four digits).
std::string frameName(const std::string& pattern, int turn);

// The frame callback. A frame that cannot be drawn or written ends the run
// with a message naming the file and exit status 1.
int writeFrame(int turn, void* context);

// Prints that a file cannot be written and why: systemError is an errno,
// ReplacementFile::NotRegularFile, or 0 when the reason is unknown.
void printCannotWrite(const std::string& fileName, int systemError);

// Renders the given planet into two files; prints the failure and returns
// false when a file cannot be written or the maps do not fit in memory.
bool renderMaps(const char* groundName, const char* compositeName, int width, int height, float altShadeMul,
    const PlanetParams& params, const Planet& planet);
