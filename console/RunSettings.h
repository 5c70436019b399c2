#pragma once
// Everything one console run is asked to do, after the options are read.
#include <string>

#include "FrameWriter.h"
#include "PlanetParams.h"

struct RunSettings {
    int seed = 19800518;
    int mapWidth = 512;
    int mapHeight = 256; // mapWidth / 2, fixed after the options
    float zoom = 1.0f;
    std::string imageName = "grnd.bmp";
    bool framesOn = false;  // -v: frames before every climate turn
    bool finalMaps = false; // -o: maps of the finished planet
};

enum class OptionsResult {
    Run, // generate
    Stop // help or an error was printed; exit with status 1
};

// Reads the options left to right, printing the seed line, warnings, errors
// and help as it goes. Fills settings, params (ratio, seaFraction,
// riverFraction, turns, shareCap, frame callback) and the frame context.
OptionsResult readOptions(int argc, char** argv, RunSettings& settings, PlanetParams& params, FrameContext& frames);

void printHelp();
