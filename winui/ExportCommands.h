#pragma once
// File > Export Picture... and File > Export Planet...: the picture of any
// document as PNG or BMP, and for a planet document the files the geoweave
// command writes, in the projection and formats of the export dialog.
//
// A planet document keeps the planet File New generated, without its grid:
// the packed values of every grid slot, the statistics and the river list
// (FinishedPlanet.h), counted in File New's memory check. Export Planet draws and
// samples that kept planet through the run service and the same writers as
// geoweave, so its files are those geoweave writes for the same settings, in
// any projection, and the engine does not run again.
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FinishedPlanet.h"
#include "PlanetRun.h"
#include "Writers.h"

class CTerravoxDoc;
class QWidget;

struct PlanetExport {
    std::string projection = "equirectangular"; // of the ground and composite maps
    std::optional<GeoBounds> bounds;            // their region; none: the whole map or the default region
    std::vector<OutputFormat> formats;
    QString folder;
};

// Writes the export's files of the kept planet into its folder (created when
// missing), as a RunTask with a progress window over parent. Refused while
// a generation runs. On success filesWritten counts the files.
RunOutcome exportPlanet(
    const std::shared_ptr<const FinishedPlanet>& planet, const PlanetExport& choice, QWidget* parent);

// Writes the document's picture in the format its name's extension asks
// for: .bmp gets the bitmap's own bytes, .png, .jpg (.jpeg) and any other
// format Qt's image writers know get the picture through them. False, with a
// one-line reason naming the file, when it cannot; a name whose extension no
// writer knows, or none, is refused before anything is written.
bool exportPicture(const CTerravoxDoc& document, const QString& path, QString& error);

// The format exportPicture writes for a name ("png", "bmp", "jpeg", ...),
// empty when there is none.
QString pictureFormatOf(const QString& path);
// A name typed without an extension takes the first one of the filter
// chosen in the file dialog: "map" with "JPEG image (*.jpg *.jpeg)" is
// "map.jpg". Any other name is kept as typed.
QString completePicturePath(const QString& path, const QString& selectedFilter);

// "Exported 6 files to /home/me/planet": what the status bar says after an export.
QString exportedText(int files, const QString& folder);
// The planet as the export dialog names it: "Seed 19800518, 320 x 160
// pixels at zoom 1.00, desktop variant".
QString describePlanet(const FinishedPlanet& planet);

// The commands as the menus run them: ask, write, tell what went wrong.
// They return what the status bar says once they are done (empty when
// nothing was written).
QString runExportPicture(QWidget* parent, CTerravoxDoc* document);
QString runExportPlanet(QWidget* parent, CTerravoxDoc* document);
