#pragma once
// File New: the New Planet dialog, the generation with its progress window,
// the two map files and the elapsed-time box.
#include <QString>
#include <functional>

#include "GeneratePlanetMaps.h"

class QWidget;
struct PlanetSettings;

// Asked after the dialog has taken its values and before anything is
// generated; false keeps the dialog open with every value as it was.
using NewPlanetCheck = std::function<bool(const PlanetSettings& chosen, QWidget* dialog)>;

// Shows the dialog on the application's settings. A size and zoom that do
// not fit in memory are refused with a message and the dialog stays open,
// the focus on the custom width or zoom; so does a `check` that says no. On
// Generate the dialog's settings become the application's and the
// document's and the planet is generated and its maps written (see
// GeneratePlanetMaps for the result). On Cancel nothing is made.
GenerationResult runNewPlanetCommand(PlanetSettings& applicationSettings, PlanetSettings& documentSettings,
    QWidget* mainWindow, const NewPlanetCheck& check = {});
