#pragma once
// File > Export Picture... and File > Export Planet...: the picture of any
// document as PNG or BMP, and for a planet document the files the geoweave
// command writes, in the projection and formats of the export dialog.
//
// A planet document keeps the settings and the seed it was made from, not the
// planet itself: the engine is deterministic, so running the same settings
// through the run service again gives the same planet, byte for byte, and the
// document holds no grid or layers between exports.
#include <QString>

#include <string>
#include <vector>

#include "MapRequest.h"
#include "PlanetRun.h"
#include "Writers.h"

class CTerravoxDoc;
class QWidget;
struct PlanetSettings;

struct PlanetExport {
    std::string projection = "equirectangular"; // of the ground and composite maps
    std::vector<OutputFormat> formats;
    QString folder;
};

// The run-service request of the planet the desktop makes from these
// settings: the desktop engine variant and the parameters File New uses.
MapRequest planetMapRequest(const PlanetSettings& settings, const std::string& projection);

// Makes the planet of the settings again and writes the export's files into
// its folder (created when missing), with a progress window over parent
// while it runs. Refused while a generation runs.
RunOutcome exportPlanet(const PlanetSettings& settings, const PlanetExport& choice, QWidget* parent);

// Writes the document's picture: a .bmp path gets the bitmap's own bytes,
// any other path a PNG. False, with a one-line reason, when it cannot.
bool exportPicture(const CTerravoxDoc& document, const QString& path, QString& error);

// The commands as the menus run them: ask, write, tell what went wrong.
void runExportPicture(QWidget* parent, CTerravoxDoc* document);
void runExportPlanet(QWidget* parent, CTerravoxDoc* document);
