#include "BrowserPage.h"

#include "CTerravoxDoc.h"
#include "ExportCommands.h"
#include "MessageSink.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <vector>

namespace {

// The browsers that were still running when Terravox stopped watching them.
// Never freed: each entry goes when its browser ends, and the ones left at
// exit are left running.
std::vector<QProcess*>& browsersLeftRunning()
{
    static auto* running = new std::vector<QProcess*>;
    return *running;
}

// The command's words with "%s" made the URL (added at the end when no word
// holds one) and "%%" made "%".
QStringList browserWords(const QString& command, const QString& url)
{
    QStringList words = QProcess::splitCommand(command);
    bool placed = false;
    for (QString& word : words) {
        QString expanded;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] == QLatin1Char('%') && i + 1 < word.size() && word[i + 1] == QLatin1Char('s')) {
                expanded += url;
                placed = true;
                ++i;
            } else if (word[i] == QLatin1Char('%') && i + 1 < word.size() && word[i + 1] == QLatin1Char('%')) {
                expanded += QLatin1Char('%');
                ++i;
            } else {
                expanded += word[i];
            }
        }
        word = expanded;
    }
    if (!words.isEmpty() && !placed)
        words.append(url);
    return words;
}

// What the browser wrote to its standard error, at most its last lines.
QString errorText(QFile& errors)
{
    constexpr qint64 Kept = 2000;
    errors.seek(std::max<qint64>(0, errors.size() - Kept));
    return QString::fromLocal8Bit(errors.read(Kept)).trimmed();
}

// Starts one browser command; empty when the browser started.
QString startBrowser(const QString& command, const QUrl& url)
{
    QStringList words = browserWords(command, url.toString(QUrl::FullyEncoded));
    if (words.isEmpty())
        return QStringLiteral("The browser command is empty.");
    const QString program = words.takeFirst();
    // Its standard error goes to a file rather than a pipe, so a browser that
    // stays up can write to it as long as it likes, after Terravox ends too.
    QTemporaryFile errors(QDir::temp().filePath(QStringLiteral("terravox-browser-XXXXXX")));
    if (!errors.open())
        return QStringLiteral("Cannot make a file for the browser's messages: %1").arg(errors.errorString());
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(words);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(errors.fileName());
    process->start();
    if (!process->waitForStarted()) {
        const QString reason = QStringLiteral("\"%1\" did not start: %2.").arg(program, process->errorString());
        delete process;
        return reason;
    }
    if (!process->waitForFinished(BrowserStartSeconds * 1000)) {
        // Still running: the browser is up. The process is not deleted with
        // any parent, since that would end the browser; it is kept in the
        // list of browsers left running and goes when the browser does.
        std::vector<QProcess*>& running = browsersLeftRunning();
        running.push_back(process);
        QObject::connect(process, &QProcess::finished, process, [process] {
            std::vector<QProcess*>& list = browsersLeftRunning();
            list.erase(std::remove(list.begin(), list.end(), process), list.end());
            process->deleteLater();
        });
        return {};
    }
    const bool ended = process->exitStatus() == QProcess::NormalExit;
    const int status = process->exitCode();
    delete process;
    if (ended && status == 0)
        return {};
    const QString how = ended ? QStringLiteral("\"%1\" stopped with exit status %2").arg(program).arg(status)
                              : QStringLiteral("\"%1\" crashed").arg(program);
    const QString written = errorText(errors);
    return written.isEmpty() ? how + QLatin1Char('.') : QStringLiteral("%1:\n%2").arg(how, written);
}

} // namespace

UrlOpener browserOpener()
{
    return [](const QUrl& url) {
        QStringList commands = QString::fromLocal8Bit(qgetenv("BROWSER")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (commands.isEmpty())
            commands = {QStringLiteral("xdg-open")};
        QStringList reasons;
        for (const QString& command : commands) {
            const QString reason = startBrowser(command, url);
            if (reason.isEmpty())
                return QString();
            reasons.append(reason);
        }
        return reasons.join(QLatin1Char('\n'));
    };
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
    // The opener may wait for the browser a moment.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QString reason = opener(QUrl::fromLocalFile(path));
    QGuiApplication::restoreOverrideCursor();
    if (!reason.isEmpty()) {
        showMessage(parent, QMessageBox::Warning,
            QStringLiteral("Cannot open %1 in a browser.\n\n%2").arg(QDir::toNativeSeparators(path), reason));
        return {};
    }
    return QStringLiteral("Opened %1 in the browser").arg(QDir::toNativeSeparators(path));
}
