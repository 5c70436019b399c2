#pragma once
// File New: the New Planet dialog, the generation with its progress window,
// the two map files and the elapsed-time box.
class QWidget;
struct PlanetSettings;

// Shows the dialog on the application's settings. On Generate the dialog's
// settings become the application's and the document's, the planet is
// generated and its maps written; returns true. Returns false on Cancel and
// when the planet cannot be made (a message box has then said why).
bool runNewPlanetCommand(PlanetSettings& applicationSettings, PlanetSettings& documentSettings, QWidget* mainWindow);
