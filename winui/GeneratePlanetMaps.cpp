// File New's generation routine and the progress adapter it hands the engine.
//
// Order of work: refuse when a generation is already running or the grid and
// the maps would not fit in the memory free now (nothing is allocated before
// that check); open the progress window; fill the engine parameters from the
// settings; seed the random source; configure and generate the planet;
// render and write the two maps; close the progress window; show the time.
//
// The adapter turns the engine's (fraction, stage message) reports into bar
// steps: a new message clears the window and restarts the bar from 0, and the
// bar then advances one step per whole percent, with a pass through the event
// queue after each step. Example: "Iterating" at 0.08 after "Setting up
// iterations" clears the bar and steps it 8 times; a later 0.0809 steps
// nothing more, 0.17 steps 9 more.
#include "GeneratePlanetMaps.h"

#include <QDateTime>
#include <QPointer>
#include <QThread>

#include <cstring>
#include <string>

#include "CProgressWindow.h"
#include "GenerationMonitor.h"
#include "MapRenderer.h"
#include "Planet.h"
#include "PlanetSettings.h"
#include "RandomSource.h"
#include "ReplacementFile.h"

namespace {
const QString AppCaption = QStringLiteral("Terravox");
constexpr const char* CompositeFileName = "all.bmp";

// The window ReportGuiProgress drives, and what it last saw.
QPointer<CProgressWindow> activeWindow;
const char* lastMessage = nullptr; // compared by address: one text object per stage
int lastPercent = 0;               // 0..100

void showRealMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

// Clears the process-wide window pointer however the generation ends.
class ActiveProgressWindow {
public:
    explicit ActiveProgressWindow(CProgressWindow* window) { setActiveProgressWindow(window); }
    ~ActiveProgressWindow() { setActiveProgressWindow(nullptr); }
    ActiveProgressWindow(const ActiveProgressWindow&) = delete;
    ActiveProgressWindow& operator=(const ActiveProgressWindow&) = delete;
};

QString megabytes(double bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 0);
}

QString memoryRefusal(double needed, double available)
{
    return QStringLiteral("This planet needs about %1 MB of memory, but only %2 MB are free.\n"
                          "Choose a smaller map size or a larger zoom.")
        .arg(megabytes(needed), megabytes(available));
}

QString renderFailure(const RenderOutcome& outcome)
{
    if (outcome.failure == RenderOutcome::Failure::OutOfMemory)
        return QStringLiteral("There is not enough memory to draw the maps.");
    QString reason = QStringLiteral("unknown error");
    if (outcome.systemError == ReplacementFile::NotRegularFile)
        reason = QStringLiteral("not a regular file");
    else if (outcome.systemError != 0)
        reason = QString::fromLocal8Bit(std::strerror(outcome.systemError));
    return QStringLiteral("Cannot write \"%1\": %2.").arg(QString::fromLocal8Bit(outcome.fileName.c_str()), reason);
}

void refuse(QWidget* mainWindow, const QString& text)
{
    showFileNewMessage(mainWindow, AppCaption, text, QMessageBox::Warning);
}
} // namespace

FileNewHooks& fileNewHooks()
{
    static FileNewHooks hooks{showRealMessage, [] { return QDateTime::currentSecsSinceEpoch(); }};
    return hooks;
}

void showFileNewMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    fileNewHooks().showMessage(parent, caption, text, icon);
}

std::int64_t fileNewSeconds()
{
    return fileNewHooks().nowSeconds();
}

void fillPlanetParams(PlanetParams& params, const PlanetSettings& settings)
{
    params.ratio = 1 / settings.interiorPointsPerSeed;
    params.shareCap = 1 / settings.shareCapNumber;
    params.seaFraction = static_cast<float>(1 - settings.landPercent * 0.01);
    params.turns = settings.iterations;
    params.moistureDraw = 0.02f;
    // A river percentage the user typed is used; 0, the default, keeps the
    // engine's own share so the default planet stays as it always was.
    if (settings.riverPercent > 0)
        params.riverFraction = settings.riverPercent / 100;
    params.variant = EngineVariant::Desktop;
}

QString elapsedTimeText(std::int64_t seconds)
{
    const long long minutes = seconds / 60;
    if (minutes != 0)
        return QString::asprintf("Elapsed time : %lld mins, %lld secs", minutes, static_cast<long long>(seconds % 60));
    return QString::asprintf("Elapsed time : %lld secs", static_cast<long long>(seconds % 60));
}

void setActiveProgressWindow(CProgressWindow* window)
{
    activeWindow = window;
    lastMessage = nullptr;
    lastPercent = 0;
}

void ReportGuiProgress(float fraction, const char* message)
{
    CProgressWindow* window = activeWindow.data();
    // Events are pumped on the window's own thread only.
    if (!window || QThread::currentThread() != window->thread())
        return;
    if (message != lastMessage) {
        window->clear();
        window->setText(QStringLiteral("%1...").arg(QString::fromUtf8(message ? message : "")));
        lastMessage = message;
        lastPercent = 0;
    }
    const int percent = static_cast<int>(fraction * 100);
    if (percent <= lastPercent)
        return;
    for (int steps = percent - lastPercent; steps > 0; --steps) {
        window->stepIt();
        // Whether the window was cancelled does not matter: the engine cannot stop.
        window->peekAndPump(true);
        if (!activeWindow)
            return;
    }
    lastPercent = percent;
}

bool GeneratePlanetMaps(const PlanetSettings& settings, QWidget* mainWindow)
{
    if (GenerationMonitor::instance().isGenerating()) {
        refuse(mainWindow, QStringLiteral("A planet is being generated. Please wait until it is done."));
        return false;
    }

    const int width = settings.width; // pixels
    const int height = width / 2;     // pixels
    const std::int64_t gridSize = Planet::gridSizeFor(width, settings.zoom);
    if (gridSize == 0) {
        refuse(mainWindow,
            QStringLiteral("A map %1 pixels wide at zoom %2 needs a larger grid than Terravox can "
                           "build.\nChoose a smaller map size or a larger zoom.")
                .arg(width)
                .arg(static_cast<double>(settings.zoom)));
        return false;
    }
    const double needed = Planet::bytesNeeded(gridSize) + MapRenderer::bytesNeeded(width, height);
    const double available = Planet::availableMemory();
    if (needed > available) {
        refuse(mainWindow, memoryRefusal(needed, available));
        return false;
    }

    GenerationMonitor::Scope generating;
    const std::string groundFileName(settings.fileName, strnlen(settings.fileName, sizeof settings.fileName));

    QPointer<CProgressWindow> progress
        = new CProgressWindow(mainWindow, QStringLiteral("Terravox : New Progress"), false, false);
    RenderOutcome outcome;
    std::int64_t start = 0;
    {
        ActiveProgressWindow active(progress);
        progress->setRange(0, 100, 1);
        progress->clear();
        progress->setText(QStringLiteral("Initializing"));
        start = fileNewSeconds();

        PlanetParams params;
        fillPlanetParams(params, settings);
        seedRandom(settings.seed);
        Planet planet;
        switch (planet.configure(width, settings.zoom)) {
        case ConfigureResult::Ok:
            break;
        case ConfigureResult::TooLarge:
        case ConfigureResult::OutOfMemory:
            delete progress.data();
            refuse(mainWindow, memoryRefusal(needed, Planet::availableMemory()));
            return false;
        }
        planet.generate(params, ReportGuiProgress);
        outcome = MapRenderer(RenderOptions{BitmapLayout::Desktop, ReportGuiProgress})
                      .render(groundFileName.c_str(), CompositeFileName, width, height, settings.altitudeShading,
                          params, planet);
    }
    delete progress.data();

    if (!outcome) {
        refuse(mainWindow, renderFailure(outcome));
        return false;
    }
    showFileNewMessage(
        nullptr, QStringLiteral("Terravox : Time"), elapsedTimeText(fileNewSeconds() - start), QMessageBox::NoIcon);
    return true;
}
