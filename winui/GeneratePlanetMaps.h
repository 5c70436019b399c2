#pragma once
// The generation routine of File New: from the settings to "grnd.bmp" and
// "all.bmp", with a progress window while it runs and the elapsed time after.
// The run itself is the run service's (PlanetRun.h), as for the other front
// ends; it keeps the planet for the document's exports.
//
// The engine, the drawing and the writing run as a RunTask (RunTask.h), off
// the user-interface thread. While that happens GenerationMonitor says a
// generation is running, so that no second one starts meanwhile and no
// document is closed under it.
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CDib.h"
#include "FinishedPlanet.h"
#include "MapRequest.h"
#include "MessageSink.h"
#include "PlanetParams.h"
#include "PlanetRun.h"

class CProgressWindow;
class Image;
class Planet;
class QWidget;
struct PlanetSettings;

// The clock, the engine and the memory figure of File New, in one place so
// that tests can set them. Its message boxes go through the one message sink
// (MessageSink.h).
struct FileNewHooks {
    // Seconds since 1970-01-01 UTC.
    std::function<std::int64_t()> nowSeconds;
    // The engine's generation (Planet::generate); called on the worker thread.
    std::function<bool(Planet& planet, PlanetParams& params, ProgressCallback progress)> generate;
    // Bytes of memory this process can still have for a run
    // (Planet::availableMemory).
    std::function<double()> availableMemory;
};
// The hooks in use; the defaults read the system clock, run the engine and
// ask the system.
FileNewHooks& fileNewHooks();
// A box with an OK button through the message sink.
void showFileNewMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon);
std::int64_t fileNewSeconds();

void fillPlanetParams(PlanetParams& params, const PlanetSettings& settings);

// The run-service request of the planet the desktop makes from these
// settings: the desktop engine variant and the parameters of fillPlanetParams.
MapRequest planetMapRequest(const PlanetSettings& settings, const std::string& projection);

// File New's run of these settings: the two bitmaps in the current
// directory, written in order, the planet kept, File New's hooks for the
// engine and the memory figure.
RunRequest fileNewRequest(const PlanetSettings& settings);

// Why the planet of these settings cannot be made on this machine (its grid
// is too large to build, or File New's run, the kept planet included, would
// not fit in the memory free now); empty when it can.
QString memoryRefusalFor(const PlanetSettings& settings);

// The absolute paths File New writes for these settings: the ground-cover
// map, then the composite.
QStringList plannedOutputFiles(const PlanetSettings& settings);

// The ground-cover map as a bitmap in the desktop layout, the bytes that its
// file would hold. False when the picture has no storage.
bool imageToDib(const Image& image, CDib& dib);

// What became of a generation.
struct GenerationResult {
    bool made = false;                            // the planet was generated and its maps drawn
    bool groundWritten = false;                   // the ground-cover file is on disk
    bool written = false;                         // both files are on disk
    CDib ground;                                  // made but the ground-cover file not written: the map
    std::shared_ptr<const FinishedPlanet> planet; // made: the planet, for its document's exports
    explicit operator bool() const { return written; }
};

// Generates the planet of the settings and writes the ground-cover map under
// settings.fileName and the composite under "all.bmp", both in the current
// directory, then shows the elapsed time. The result converts to true when
// both files were written. Nothing is made, after a message box saying why,
// when a generation is already running, when the planet would not fit in
// memory or the engine runs out of it ("Not enough memory to generate the
// planet": no partial planet is drawn), or when the maps cannot be drawn.
//
// A map that cannot be written is reported with its full path; the planet
// is still made: the ground-cover map then comes back in the result for an
// untitled document, and the elapsed time is shown as after a success.
GenerationResult GeneratePlanetMaps(const PlanetSettings& settings, QWidget* mainWindow);
