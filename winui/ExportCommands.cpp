/*
 * Runs the two export commands, one for a document's picture and one for its kept planet. Each has
 * an asking half, which shows the dialog and reports errors over the parent window, and a writing
 * half, which shows no message box and hands back its reason for failing. The picture path goes
 * from the file dialog through completing the name and choosing a format to a file that replaces
 * the old one only when complete. The planet path turns the dialog's choice into a run request and
 * executes it as a task with a progress window. An empty string returned to the menu means that
 * nothing is to be announced.
 */
#include "ExportCommands.h"

#include "CExportDlg.h"
#include "CProgressWindow.h"
#include "CTerravoxDoc.h"
#include "GenerationMonitor.h"
#include "MessageSink.h"
#include "NativePath.h"
#include "RunTask.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QPointer>
#include <QSaveFile>

#include <cmath>

RunOutcome exportPlanet(
    const std::shared_ptr<const FinishedPlanet>& planet, const PlanetExport& choice, QWidget* parent)
{
    RunOutcome outcome;
    if (!planet) {
        outcome.failure = RunOutcome::Failure::CannotWrite;
        outcome.message = "the document holds no planet";
        return outcome;
    }
    // Tested before the folder is prepared, so an export refused here has not touched the disk.
    if (GenerationMonitor::instance().isGenerating()) {
        outcome.failure = RunOutcome::Failure::CannotWrite;
        outcome.message = "a planet is being generated";
        return outcome;
    }
    const std::string folder = nativePath(choice.folder).toStdString();
    // The returned string is the reason for refusal; an empty one means the folder can be used.
    if (const std::string refused = prepareOutputFolder(folder); !refused.empty()) {
        outcome.failure = RunOutcome::Failure::CannotWrite;
        outcome.message = refused;
        return outcome;
    }
    RunRequest request;
    request.map.projection = choice.projection; // the rest is the planet's own
    request.map.bounds = choice.bounds;
    request.folder = folder;
    request.writers = writersFor(choice.formats);
    // Counted now because the request, writers included, is moved into the run below.
    const int files = static_cast<int>(request.writers.size());

    // Meanwhile nothing may start a generation or close the windows the run
    // reports to.
    GenerationMonitor::Scope generating;
    // The guarded pointer turns null if the window is destroyed during the run, for example along
    // with its parent; the delete at the end then does nothing instead of freeing it twice.
    QPointer<CProgressWindow> progress
        = new CProgressWindow(parent, QStringLiteral("Terravox : Export Progress"), false, false);
    progress->setRange(0, 100, 1);
    progress->setText(QStringLiteral("Initializing..."));
    PlanetRun run(planet, std::move(request));
    const RunTask::Result done
        = RunTask::run(progress, [&run](const RunProgressCallback& report) { return run.execute(report); }, {});
    outcome = done.outcome;
    // Running out of memory is reported beside the run's outcome, so it is written over the copied
    // outcome and must come before the success test that sets the file count.
    if (done.outOfMemory) {
        outcome.failure = RunOutcome::Failure::OutOfMemory;
        outcome.message = "Not enough memory to export the planet";
    }
    if (outcome)
        outcome.filesWritten = files;
    delete progress.data();
    return outcome;
}

QString exportedText(int files, const QString& folder)
{
    // The folder goes in with the last call, which fills both remaining places in one pass, so a
    // folder name that itself contains "%2" or "%3" is not taken for a place marker.
    return QStringLiteral("Exported %1 %2 to %3")
        .arg(files)
        .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"), QDir::toNativeSeparators(folder));
}

QString describePlanet(const FinishedPlanet& planet)
{
    const MapRequest& map = planet.map();
    return QStringLiteral("Seed %1, %2 x %3 pixels at zoom %4, %5 variant")
        .arg(map.seed)
        .arg(map.mapWidth)
        .arg(map.mapHeight)
        .arg(static_cast<double>(map.zoom), 0, 'f', 2)
        .arg(map.variant == EngineVariant::Desktop ? QStringLiteral("desktop") : QStringLiteral("console"));
}

// The suffix is compared in lower case and "jpg" becomes "jpeg", so "Map.JPG" and "map.jpeg" give
// the same format.
QString pictureFormatOf(const QString& path)
{
    QString format = QFileInfo(path).suffix().toLower();
    if (format == QLatin1String("jpg"))
        format = QStringLiteral("jpeg");
    // Accepted without asking Qt, because exportPicture writes this format from the CDib's bytes
    // and needs no image writer for it.
    if (format == QLatin1String("bmp"))
        return format;
    const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
    return !format.isEmpty() && writable.contains(format.toLatin1()) ? format : QString();
}

QString completePicturePath(const QString& path, const QString& selectedFilter)
{
    // An empty path is a cancelled dialog and must stay empty: with an extension added it would
    // look like a chosen file.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    // The first pattern of the filter: "JPEG image (*.jpg *.jpeg)" gives ".jpg".
    const qsizetype star = selectedFilter.indexOf(QLatin1String("*."));
    // A filter such as "All files (*)" offers no extension, so the name stays as typed.
    if (star < 0)
        return path;
    // Scans the letters and digits after "*.". In "JPEG image (*.jpg *.jpeg)" star is 12, end runs
    // from 14 to the space at 17, and the 4 characters from 13 on are ".jpg".
    qsizetype end = star + 2;
    while (end < selectedFilter.size() && selectedFilter[end].isLetterOrNumber())
        ++end;
    return path + selectedFilter.mid(star + 1, end - star - 1);
}

bool exportPicture(const CTerravoxDoc& document, const QString& path, QString& error)
{
    if (!document.Dib().HasBitmap() || document.Image().isNull()) {
        error = QStringLiteral("The document has no picture.");
        return false;
    }
    const QString format = pictureFormatOf(path);
    if (format.isEmpty()) {
        const QString suffix = QFileInfo(path).suffix();
        error = suffix.isEmpty()
            ? QStringLiteral("Cannot write %1: the name has no extension; name it .png, .bmp or .jpg.")
                  .arg(QDir::toNativeSeparators(path))
            : QStringLiteral("Cannot write %1: pictures of type \"%2\" cannot be written; name it .png, .bmp or .jpg.")
                  .arg(QDir::toNativeSeparators(path), suffix);
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so each failing return
    // below leaves an existing file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    bool written = false;
    if (format == QLatin1String("bmp")) {
        // The bitmap's own bytes, colour table and run-length encoding kept.
        const std::vector<std::uint8_t> bytes = document.Dib().FileImage();
        // A short write counts as a failure, as does the -1 that write returns on an error.
        written = file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
            == static_cast<qint64>(bytes.size());
    } else {
        QImageWriter writer(&file, format.toLatin1());
        written = writer.write(document.Image());
    }
    // The order matters: commit is reached only after a complete write, otherwise a partial
    // picture would replace the old file.
    if (!written || !file.commit()) {
        error = QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

QString runExportPicture(QWidget* parent, CTerravoxDoc* document)
{
    if (!document)
        return {};
    // Only the last suffix is dropped: the title "map.v2.bmp" suggests "map.v2.png".
    const QString base = QFileInfo(document->GetTitle()).completeBaseName();
    QString filter;
    const QString chosen
        = QFileDialog::getSaveFileName(parent, QStringLiteral("Export Picture"), base + QStringLiteral(".png"),
            QStringLiteral("PNG image (*.png);;Bitmap (*.bmp);;JPEG image (*.jpg *.jpeg)"), &filter);
    const QString path = completePicturePath(chosen, filter);
    if (path.isEmpty())
        return {};
    QString error;
    if (!exportPicture(*document, path, error)) {
        showMessage(parent, QMessageBox::Warning, error);
        return {};
    }
    // The folder that holds the file is named here, whereas the planet export below names the
    // chosen folder itself.
    return exportedText(1, QFileInfo(path).absolutePath());
}

QString runExportPlanet(QWidget* parent, CTerravoxDoc* document)
{
    if (!document || !document->IsPlanet())
        return {};
    // The planet is named before anything is written, and the export writes
    // that planet even if the document changes while the dialog is open.
    const std::shared_ptr<const FinishedPlanet> planet = document->GetPlanet();
    CExportDlg dialog(describePlanet(*planet), parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const RunOutcome outcome = exportPlanet(planet, dialog.Choice(), parent);
    if (!outcome) {
        showMessage(parent, QMessageBox::Warning, QString::fromStdString(outcome.message));
        return {};
    }
    return exportedText(outcome.filesWritten, QFileInfo(dialog.Choice().folder).absoluteFilePath());
}
