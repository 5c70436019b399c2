#pragma once
// The generation routine of File New: from the settings to "grnd.bmp" and
// "all.bmp", with a progress window while it runs and the elapsed time after.
//
// Everything runs on the user-interface thread. The window stays alive only
// because ReportGuiProgress pumps events between progress steps; while that
// happens GenerationMonitor says a generation is running, so that no second
// one starts inside it and no document is closed under it.
#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <functional>

#include "PlanetParams.h"

class CProgressWindow;
class QWidget;
struct PlanetSettings;

// The message boxes and the clock of File New, in one place so that tests can
// answer the boxes (a modal box would block them) and set the time.
struct FileNewHooks {
    // Shows a message box with an OK button and waits for it.
    std::function<void(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon)>
        showMessage;
    // Seconds since 1970-01-01 UTC.
    std::function<std::int64_t()> nowSeconds;
};
// The hooks in use; the defaults show real message boxes and read the system clock.
FileNewHooks& fileNewHooks();
void showFileNewMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon);
std::int64_t fileNewSeconds();

// Fills a fresh parameter record (the engine's defaults) from the settings:
// terrain ratio, share cap, sea fraction, climate turns, moisture draw, river
// fraction, and the desktop engine variant.
void fillPlanetParams(PlanetParams& params, const PlanetSettings& settings);

// "Elapsed time : 59 secs", "Elapsed time : 1 mins, 1 secs".
QString elapsedTimeText(std::int64_t seconds);

// Generates the planet of the settings and writes the ground-cover map under
// settings.fileName and the composite under "all.bmp", both in the current
// directory, then shows the elapsed time. Returns true when both files were
// written. Returns false, after a message box saying why, when a generation
// is already running, when the planet would not fit in memory, or when a map
// could not be drawn or written.
bool GeneratePlanetMaps(const PlanetSettings& settings, QWidget* mainWindow);

// The engine's progress callback during GeneratePlanetMaps: shows the stage
// message, steps the active progress window once per percent and pumps events
// after each step. Does nothing when no progress window is active.
void ReportGuiProgress(float fraction, const char* message);
// The process-wide window that ReportGuiProgress drives (null: none). Setting
// it forgets the last message and percent seen.
void setActiveProgressWindow(CProgressWindow* window);
