#include "BrowserPage.h"

#include "CTerravoxDoc.h"
#include "ExportCommands.h"
#include "MessageSink.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryDir>

UrlOpener desktopOpener()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString runOpenInBrowser(QWidget* parent, CTerravoxDoc* document, const UrlOpener& opener)
{
    if (!document || !document->IsPlanet())
        return {};
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("terravox-page-XXXXXX")));
    if (!folder.isValid()) {
        showMessage(parent, QMessageBox::Warning,
            QStringLiteral("Cannot make a folder for the page: %1").arg(folder.errorString()));
        return {};
    }
    folder.setAutoRemove(false);
    PlanetExport page;
    page.formats = {OutputFormat::Html};
    page.folder = folder.path();
    const RunOutcome outcome = exportPlanet(document->GetPlanet(), page, parent);
    if (!outcome) {
        QDir(folder.path()).removeRecursively();
        showMessage(parent, QMessageBox::Warning, QString::fromStdString(outcome.message));
        return {};
    }
    const QString path = QDir(folder.path()).filePath(QString::fromUtf8(formatInfo(OutputFormat::Html).files[0]));
    if (!opener(QUrl::fromLocalFile(path))) {
        showMessage(parent, QMessageBox::Warning,
            QStringLiteral("Cannot open %1 in a browser.").arg(QDir::toNativeSeparators(path)));
        return {};
    }
    return QStringLiteral("Opened %1 in the browser").arg(QDir::toNativeSeparators(path));
}
