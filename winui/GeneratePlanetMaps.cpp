// File New's generation routine.
//
// Order of work: refuse when a generation is already running or the run
// would not fit in the memory free now (nothing is allocated before that
// check); open the progress window and let it be painted; then, as a
// RunTask, let the run service (PlanetRun.h) seed, configure and generate the
// planet, keep it for the document, draw the two maps and write them, the
// progress window showing the engine's and the renderer's stages; close the
// progress window; show the time. The run's reports of its file writing are
// not shown: the files take no time worth a bar.
#include "GeneratePlanetMaps.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "BitmapFile.h"
#include "CProgressWindow.h"
#include "ColourMapWriters.h"
#include "GenerationMonitor.h"
#include "Image.h"
#include "MapImages.h"
#include "NativePath.h"
#include "Planet.h"
#include "PlanetSettings.h"
#include "RowWorkers.h"
#include "RunTask.h"

namespace {
const QString AppCaption = QStringLiteral("Terravox");
constexpr const char* CompositeFileName = "all.bmp";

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

// The run service's write failure in Terravox's words: the whole path, the
// system's reason.
QString writeFailure(const RunOutcome& outcome)
{
    const QString reason = outcome.reason.empty() || outcome.reason == UnknownWriteReason
        ? QStringLiteral("unknown error")
        : QString::fromLocal8Bit(outcome.reason.c_str());
    const QString path = shownPath(absolutePath(pathFromNative(outcome.path)));
    return QStringLiteral("Cannot write \"%1\": %2.").arg(path, reason);
}

// The memory refusal for a run that needs `needed` bytes (0: its grid is too
// large to build at all).
QString memoryRefusalText(const PlanetSettings& settings, double needed, double available)
{
    if (needed == 0.0)
        return QStringLiteral("A map %1 pixels wide at zoom %2 needs a larger grid than Terravox can "
                              "build.\nChoose a smaller map size or a larger zoom.")
            .arg(settings.width)
            .arg(static_cast<double>(settings.zoom));
    return memoryRefusal(needed, available);
}

void refuse(QWidget* mainWindow, const QString& text)
{
    showFileNewMessage(mainWindow, AppCaption, text, QMessageBox::Warning);
}
} // namespace

FileNewHooks& fileNewHooks()
{
    static FileNewHooks hooks{[] { return QDateTime::currentSecsSinceEpoch(); },
        [](Planet& planet, PlanetParams& params, ProgressCallback progress) {
            return planet.generate(params, progress);
        },
        // The job's rows and, as its windows are painted meanwhile, a
        // globe's rows may be drawn at once.
        [] { return Planet::availableMemory(2 * (rowThreadCount(std::numeric_limits<int>::max(), 0) - 1)); }};
    return hooks;
}

void showFileNewMessage(QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    showCaptionedMessage(parent, icon, caption, text);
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

MapRequest planetMapRequest(const PlanetSettings& settings, const std::string& projection)
{
    PlanetParams params;
    fillPlanetParams(params, settings);
    MapRequest map;
    map.seed = settings.seed;
    map.mapWidth = settings.width;
    map.mapHeight = settings.width / 2;
    map.zoom = settings.zoom;
    map.takeFrom(params);
    map.altShadeMul = settings.altitudeShading;
    map.projection = projection;
    return map;
}

RunRequest fileNewRequest(const PlanetSettings& settings)
{
    RunRequest request;
    request.map = planetMapRequest(settings, "equirectangular");
    request.folder = ""; // the names as given: relative to the current directory
    const std::string groundFileName(settings.fileName, strnlen(settings.fileName, sizeof settings.fileName));
    request.writers = {std::make_shared<BitmapWriter>(MapPicture::Ground, groundFileName),
        std::make_shared<BitmapWriter>(MapPicture::Composite, CompositeFileName)};
    // A composite after a ground map that failed is not even tried.
    request.writeInOrder = true;
    request.generate = fileNewHooks().generate;
    request.availableMemory = fileNewHooks().availableMemory;
    return request;
}

QString memoryRefusalFor(const PlanetSettings& settings)
{
    const double needed = PlanetRun(fileNewRequest(settings)).bytesNeeded();
    const double available = fileNewHooks().availableMemory();
    if (needed == 0.0 || needed > available)
        return memoryRefusalText(settings, needed, available);
    return {};
}

QStringList plannedOutputFiles(const PlanetSettings& settings)
{
    const QString ground
        = pathFromNative(QByteArrayView(settings.fileName, strnlen(settings.fileName, sizeof settings.fileName)));
    return {absolutePath(ground), absolutePath(QLatin1String(CompositeFileName))};
}

bool imageToDib(const Image& image, CDib& dib)
{
    if (!image.isAllocated())
        return false;
    const std::uint64_t fileBytes = bitmapFileBytes(image, BitmapLayout::Desktop);
    std::vector<std::uint8_t> file;
    try {
        file.reserve(static_cast<std::size_t>(fileBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The same bytes as the file the run writes: the one encoder fills the copy.
    const bool encoded = fileBytes > 0
        && encodeBitmap(image, BitmapLayout::Desktop, [&file](const std::uint8_t* bytes, std::size_t count) {
               file.insert(file.end(), bytes, bytes + count);
               return true;
           });
    return encoded && dib.Read(file) == file.size();
}

GenerationResult GeneratePlanetMaps(const PlanetSettings& settings, QWidget* mainWindow)
{
    GenerationResult result;
    if (GenerationMonitor::instance().isGenerating()) {
        refuse(mainWindow, QStringLiteral("A planet is being generated. Please wait until it is done."));
        return result;
    }
    if (const QString refusal = memoryRefusalFor(settings); !refusal.isEmpty()) {
        refuse(mainWindow, refusal);
        return result;
    }

    GenerationMonitor::Scope generating;
    QPointer<CProgressWindow> progress
        = new CProgressWindow(mainWindow, QStringLiteral("Terravox : New Progress"), false, false);
    progress->setClock(fileNewSeconds); // the clock of File New, which tests may set
    progress->setRange(0, 100, 1);
    progress->clear();
    progress->setText(QStringLiteral("Initializing..."));
    // The dialog has just gone: let the windows under it and the progress
    // window be drawn before any work starts.
    {
        QElapsedTimer waited;
        waited.start();
        do {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (progress && progress->windowHandle() && progress->windowHandle()->isExposed())
                break;
            QThread::msleep(5);
        } while (waited.elapsed() < 500);
        if (progress)
            progress->repaint();
    }
    const std::int64_t start = fileNewSeconds();

    PlanetRun run(fileNewRequest(settings));
    const RunTask::Result done = RunTask::run(
        progress, [&run](const RunProgressCallback& report) { return run.execute(report); },
        [](const RunProgress& report) { return report.phase != RunProgress::Phase::Write; });
    const RunOutcome& outcome = done.outcome;
    const bool outOfMemory = done.outOfMemory;
    delete progress.data();

    if (outOfMemory) {
        refuse(mainWindow, QStringLiteral("Not enough memory to generate the planet"));
        return result;
    }
    switch (outcome.step) {
    case RunOutcome::Step::None:
    case RunOutcome::Step::Write:
        break;
    case RunOutcome::Step::MemoryCheck:
    case RunOutcome::Step::Configure:
        refuse(mainWindow, memoryRefusalText(settings, run.bytesNeeded(), fileNewHooks().availableMemory()));
        return result;
    case RunOutcome::Step::Generate:
        refuse(mainWindow, QStringLiteral("Not enough memory to generate the planet"));
        return result;
    case RunOutcome::Step::Finish:
        refuse(mainWindow, QStringLiteral("There is not enough memory to keep the planet."));
        return result;
    case RunOutcome::Step::Draw:
    case RunOutcome::Step::Sample:
        refuse(mainWindow, QStringLiteral("There is not enough memory to draw the maps."));
        return result;
    }

    result.made = true;
    result.planet = run.finishedPlanet();
    result.written = static_cast<bool>(outcome);
    result.groundWritten = result.written || outcome.filesWritten >= 1; // the ground map is written first
    if (!result.written) {
        QString text = writeFailure(outcome);
        if (!result.groundWritten) {
            if (imageToDib(run.maps().ground, result.ground))
                text += QStringLiteral("\n\nThe ground-cover map is opened as an untitled document: save it "
                                       "elsewhere to keep it.");
            else
                result.made = false;
        }
        refuse(mainWindow, text);
        if (!result.made) {
            result.planet.reset();
            return result;
        }
    }
    showFileNewMessage(
        nullptr, QStringLiteral("Terravox : Time"), elapsedTimeText(fileNewSeconds() - start), QMessageBox::NoIcon);
    return result;
}
