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
#include <string>
#include <vector>

#include "FinishedPlanet.h"
#include "PlanetRun.h"
#include "Writers.h"

class CTerravoxDoc;
class QWidget;

struct PlanetExport {
    std::string projection = "equirectangular"; // of the ground and composite maps
    std::vector<OutputFormat> formats;
    QString folder;
};

// Writes the export's files of the kept planet into its folder (created when
// missing), with a progress window over parent while it runs. Refused while
// a generation runs.
RunOutcome exportPlanet(
    const std::shared_ptr<const FinishedPlanet>& planet, const PlanetExport& choice, QWidget* parent);

// Writes the document's picture: a .bmp path gets the bitmap's own bytes,
// any other path a PNG. False, with a one-line reason, when it cannot.
bool exportPicture(const CTerravoxDoc& document, const QString& path, QString& error);

// The commands as the menus run them: ask, write, tell what went wrong.
void runExportPicture(QWidget* parent, CTerravoxDoc* document);
void runExportPlanet(QWidget* parent, CTerravoxDoc* document);
