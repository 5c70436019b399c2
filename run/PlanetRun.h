#pragma once
// One whole run for any front end: memory check, seeding, configure,
// generate, draw, write. A front end fills a RunRequest, may hook its frame
// callback to the planet and parameters the run owns, calls execute with its
// own progress reporter and reads the outcome and the statistics.
//
// The engine and the renderer report on the calling thread through callbacks
// that execute points at its own reporter, so a reporter may carry any
// context (a terminal bar, a progress window, a dot line) and runs on
// several threads at once each hear only their own reports.
//
// How the front ends fit:
// - geoweave: writers from its --formats, a terminal bar from `overall`.
// - GeoweaveTest: console variant, folder "" (the names as given); with -o the
//   writers BitmapWriter(Ground, imageName) and BitmapWriter(Composite,
//   "all.bmp"), none otherwise; it words the failures itself from the
//   outcome's step and memory figures; -v sets
//   frameCallback with a FrameContext pointing at planet() and params(); its
//   reporter prints the dot lines from the Generate reports alone (their
//   fraction and message are the engine's own).
// - Terravox: desktop variant (58-byte bitmaps follow from it), the same two
//   BitmapWriters under its file names, folder "" (the current directory),
//   written in order; it keeps the run's finished planet so that its
//   document can export it later through a PlanetRun made from that planet,
//   which draws and writes without running the engine again. Its reporter
//   steps the progress window from the Generate and Draw reports' message
//   and fraction.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FinishedPlanet.h"
#include "MapImages.h"
#include "MapRequest.h"
#include "OutputWriter.h"
#include "Planet.h"
#include "Projection.h"

struct RunRequest {
    MapRequest map;
    std::string folder = "."; // where the files go; must exist (see prepareOutputFolder); "" = the names as given
    std::vector<std::shared_ptr<const OutputWriter>> writers;
    int threads = 0; // drawing and sampling threads, 0 = every core; the files are the same for any count
    // Engine frame callback (console variant only), called before every
    // climate turn with frameContext; it may draw through the run's planet()
    // and params().
    FrameCallback frameCallback = nullptr;
    void* frameContext = nullptr;
    // Write the files one after another on the calling thread, none started
    // after the first failure, so the files after a failing one are never
    // touched. Otherwise the files are one set (StagedFiles.h): the folder
    // is locked and its staging folder made before any work, and the files
    // are put in place together once all are complete.
    bool writeInOrder = false;
    // Hears each writer once its file is in place, on the calling thread.
    std::function<void(const OutputWriter& writer)> filePlaced;
    // Called on the calling thread once every file of a set is complete,
    // just before the set is put in place. A non-empty result (one line for
    // the user) leaves the old set as it was and fails the run with it as
    // the message: a front end whose list of the files cannot be printed
    // stops here rather than replace a set it cannot report.
    std::function<std::string()> beforePlacing;
    // The engine's generation and the memory figure; empty means
    // Planet::generate and Planet::availableMemory for the run's helper
    // threads. Front ends' tests set them.
    std::function<bool(Planet& planet, PlanetParams& params, ProgressCallback progress)> generate;
    std::function<double()> availableMemory;
};

struct RunProgress {
    enum class Phase {
        Generate, // the engine's stages; fraction is the engine's own (of the whole generation)
        Draw,     // the renderer and the data layers; fraction of the current message
        Write     // the files; share of the writing done, each file counted for its expected time
    };
    Phase phase = Phase::Generate;
    const char* message = ""; // the stage: the engine's or the renderer's text, "Sampling layers", "Writing <file>"
    float fraction = 0.0f;    // 0..1 within the phase as described above
    float overall = 0.0f;     // 0..1 of the whole run, never falling
};
using RunProgressCallback = std::function<void(const RunProgress&)>;

struct RunOutcome {
    enum class Failure {
        None,
        TooLarge,      // the grid for this width and zoom cannot be addressed
        OutOfMemory,   // the memory check refused, or an allocation failed
        BadProjection, // the request's projection is refused; message says why
        CannotWrite,   // a file could not be written; message names it
        Other          // a step threw (a library's exception); message is its text
    };
    // The step that failed, so a front end can word its own message.
    enum class Step { None, MemoryCheck, Configure, Generate, Finish, Draw, Sample, Write };
    Failure failure = Failure::None;
    std::string message; // one line for the user, empty on success
    Step step = Step::None;
    double bytesNeeded = 0.0;    // MemoryCheck: what the run needs
    double bytesAvailable = 0.0; // MemoryCheck: what the system gives
    std::string path;            // Write: the file that failed, as written (folder / file name)
    std::string reason;          // Write: why, in the system's words, or UnknownWriteReason
    int filesWritten = 0;        // Write: files complete before it, in the writers' order

    explicit operator bool() const { return failure == Failure::None; }
};

// A memory refusal's figures in whole MiB: the need rounded up and the room
// down (none when negative), so that the need always reads as the larger;
// rounded to the nearest, 281.6 and 281.7 MiB would both read 282.
double mebibytesNeeded(const RunOutcome& outcome);
double mebibytesAvailable(const RunOutcome& outcome);

// Makes sure the output folder exists (creating it and its parents) and is a
// folder; an empty string, or a one-line reason naming the folder.
std::string prepareOutputFolder(const std::string& folder);

class PlanetRun {
public:
    // The colour maps' projection is made here from request.map.projection;
    // a name it refuses makes execute fail (front ends check it first).
    explicit PlanetRun(RunRequest request);
    // A run of a finished planet (one an earlier run made): execute draws,
    // samples and writes it without seeding, configuring or generating.
    // request.map gives only the colour maps' projection and bounds; the rest of the
    // map request is the planet's own (planet->map()), so the files describe
    // the planet they show. Its frame callback and generate are not used;
    // its memory figure is, for the maps, layers and writers.
    PlanetRun(std::shared_ptr<const FinishedPlanet> planet, RunRequest request);

    // The planet being generated: the engine's grid, which the run releases
    // once the finished planet is made.
    Planet& planet() { return world; }
    // The engine's settings and statistics; its lists go with the grid.
    PlanetParams& params() { return parameters; }
    const RunRequest& request() const { return asked; }
    // The finished planet: the one the run was made from, or the one it made
    // after generating; null before that or when generation failed.
    std::shared_ptr<const FinishedPlanet> finishedPlanet() const { return finished; }
    // The colour maps the run drew, kept until the run goes (a front end
    // shows a map whose file could not be written); empty pictures when none.
    const MapImages& maps() const { return drawn; }

    // Bytes the run holds at once at its peak: the grid and its tables, the
    // frames drawn during the climate turns, the finished planet, the maps,
    // the layers and the writers' own working memory. 0 when the grid cannot
    // be addressed. A run of a finished planet counts the maps, layers and
    // writers alone (the planet is held already).
    double bytesNeeded() const;
    // Helper threads the run has running at once at its most, beside the
    // calling thread: the generation's sweeps, the rows of the maps, frames
    // and layers, or the second writer of a set, whichever is the most.
    int helperThreads() const;

    // The whole run, once per PlanetRun (the parameters are filled when it is
    // made and the engine's results stay in them). progress may be empty.
    // A failure leaves no partial file, and a run that writes its files as
    // a set leaves the old set as it was. Whatever a step throws (memory, a
    // library's exception) ends the run as a failure with its message.
    RunOutcome execute(const RunProgressCallback& progress = {});

private:
    // execute's steps; what they throw is caught there.
    RunOutcome run(const RunProgressCallback& progress);
    // Seeding, configure, generate (reporting to progress), and the
    // finished planet, after which the grid goes.
    RunOutcome makePlanet(const ProgressCallback& progress);
    double availableMemory() const;
    bool needsMaps() const;
    bool needsLayers() const;
    bool needsEquirectangularMaps() const;
    // Whether the colour maps are the built-in equirectangular map (no
    // projection, or that one), and whether they are drawn at all: for a
    // writer of them, or for the page when they are its own.
    bool drawsBuiltInMap() const;
    bool drawsColourMaps() const;
    // Whether ground.png's bytes are encoded once for two files.
    bool sharesGroundPng() const;
    // Bytes the maps, the layers and the writers hold once the planet is
    // finished.
    double bytesAfterFinishing() const;
    // Rows of the colour maps: the request's height for the equirectangular
    // map, the projection's own shape at the request's width for any other.
    int colourMapHeight() const;

    RunRequest asked;
    std::unique_ptr<Projection> projection; // null when the request names none PROJ accepts
    std::string projectionError;
    // The blocks the run's stages give back, handed to the next ones; a
    // finished planet the run made keeps it alive. Before every holder of
    // its blocks, which give them back as they go.
    std::shared_ptr<LargeBlockStore> blocks;
    Planet world;
    PlanetParams parameters;
    std::shared_ptr<const FinishedPlanet> finished;
    bool madeFromFinished = false;
    MapImages drawn;
};
