// File New: the dialog on the application's settings, then the generation.
#include "NewPlanetCommand.h"

#include "CNewPlanetDlg.h"
#include "GeneratePlanetMaps.h"
#include "GenerationMonitor.h"
#include "PlanetSettings.h"

bool runNewPlanetCommand(PlanetSettings& applicationSettings, PlanetSettings& documentSettings, QWidget* mainWindow)
{
    // The generation pumps events, so this can be reached from inside one;
    // a second generation must not start within the first.
    if (GenerationMonitor::instance().isGenerating()) {
        showFileNewMessage(mainWindow, QStringLiteral("Terravox"),
            QStringLiteral("A planet is being generated. Please wait until it is done."), QMessageBox::Warning);
        return false;
    }
    CNewPlanetDlg dialog(applicationSettings, mainWindow);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    applicationSettings = dialog.settings();
    documentSettings = dialog.settings();
    return GeneratePlanetMaps(documentSettings, mainWindow);
}
