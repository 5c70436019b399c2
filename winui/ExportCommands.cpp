#include "ExportCommands.h"

#include "CExportDlg.h"
#include "CProgressWindow.h"
#include "CTerravoxDoc.h"
#include "GenerationMonitor.h"
#include "MessageSink.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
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
    if (GenerationMonitor::instance().isGenerating()) {
        outcome.failure = RunOutcome::Failure::CannotWrite;
        outcome.message = "a planet is being generated";
        return outcome;
    }
    const std::string folder = QFile::encodeName(choice.folder).toStdString();
    if (const std::string refused = prepareOutputFolder(folder); !refused.empty()) {
        outcome.failure = RunOutcome::Failure::CannotWrite;
        outcome.message = refused;
        return outcome;
    }
    RunRequest request;
    request.map.projection = choice.projection; // the rest is the planet's own
    request.folder = folder;
    request.writers = writersFor(choice.formats);

    // The run pumps events through the progress window; meanwhile nothing may
    // start a generation or close the windows it reports to.
    GenerationMonitor::Scope generating;
    QPointer<CProgressWindow> progress
        = new CProgressWindow(parent, QStringLiteral("Terravox : Export Progress"), false, false);
    progress->setRange(0, 100, 1);
    progress->setText(QStringLiteral("Initializing"));
    int shown = -1;
    const char* lastMessage = nullptr;
    outcome = PlanetRun(planet, std::move(request)).execute([&](const RunProgress& step) {
        if (!progress)
            return;
        const int percent = static_cast<int>(std::floor(step.overall * 100.0f));
        if (percent == shown && step.message == lastMessage)
            return;
        shown = percent;
        lastMessage = step.message;
        progress->setText(QString::fromUtf8(step.message));
        progress->setPos(percent);
        progress->peekAndPump(false);
    });
    delete progress.data();
    return outcome;
}

bool exportPicture(const CTerravoxDoc& document, const QString& path, QString& error)
{
    if (!document.Dib().HasBitmap() || document.Image().isNull()) {
        error = QStringLiteral("The document has no picture.");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    bool written = false;
    if (QFileInfo(path).suffix().compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0) {
        const std::vector<std::uint8_t> bytes = document.Dib().FileImage();
        written = file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
            == static_cast<qint64>(bytes.size());
    } else {
        written = document.Image().save(&file, "PNG");
    }
    if (!written || !file.commit()) {
        error = QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

void runExportPicture(QWidget* parent, CTerravoxDoc* document)
{
    if (!document)
        return;
    const QString base = QFileInfo(document->GetTitle()).completeBaseName();
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export Picture"),
        base + QStringLiteral(".png"), QStringLiteral("PNG image (*.png);;Bitmap (*.bmp)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportPicture(*document, path, error))
        showMessage(parent, QMessageBox::Warning, error);
}

void runExportPlanet(QWidget* parent, CTerravoxDoc* document)
{
    if (!document || !document->IsPlanet())
        return;
    CExportDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const RunOutcome outcome = exportPlanet(document->GetPlanet(), dialog.Choice(), parent);
    if (!outcome)
        showMessage(parent, QMessageBox::Warning, QString::fromStdString(outcome.message));
}
