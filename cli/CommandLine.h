#pragma once
// geoweave's options: the run they ask for, or the reason they were refused.
#include <string>

#include "PlanetRun.h"

struct CommandLine {
    enum class Outcome {
        Run,      // request is filled; go
        Exit,     // --help or --version was printed; exit 0
        BadInput, // reason says why; exit 2
        Failed    // the output folder cannot be made; reason says why; exit 1
    };
    Outcome outcome = Outcome::Run;
    std::string reason;
    RunRequest request;
    bool quiet = false;
};

// Reads the options, checks every value and prepares the output folder
// (created when missing), all before any work.
CommandLine readCommandLine(int argc, char** argv);

// The same without touching the file system: the options and their values
// alone. Prints only --help and --version.
CommandLine parseCommandLine(int argc, char** argv);
