// File New: the dialog on the application's settings, then the generation.
#include "NewPlanetCommand.h"

#include "CNewPlanetDlg.h"
#include "GeneratePlanetMaps.h"
#include "GenerationMonitor.h"
#include "PlanetSettings.h"

GenerationResult runNewPlanetCommand(PlanetSettings& applicationSettings, PlanetSettings& documentSettings,
    QWidget* mainWindow, const NewPlanetCheck& check)
{
    // The windows stay in use during a generation, so this can be reached
    // while one runs; a second generation must not start meanwhile.
    if (GenerationMonitor::instance().isGenerating()) {
        showFileNewMessage(mainWindow, QStringLiteral("Terravox"),
            QStringLiteral("A planet is being generated. Please wait until it is done."), QMessageBox::Warning);
        return {};
    }
    CNewPlanetDlg dialog(applicationSettings, mainWindow);
    dialog.setAcceptCheck([&check](CNewPlanetDlg& chosen) {
        if (const QString refusal = memoryRefusalFor(chosen.settings()); !refusal.isEmpty()) {
            showFileNewMessage(&chosen, QStringLiteral("Terravox"), refusal, QMessageBox::Warning);
            chosen.focusSizeOrZoom();
            return false;
        }
        return !check || check(chosen.settings(), &chosen);
    });
    if (dialog.exec() != QDialog::Accepted)
        return {};
    applicationSettings = dialog.settings();
    documentSettings = dialog.settings();
    return GeneratePlanetMaps(documentSettings, mainWindow);
}
