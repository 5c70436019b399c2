#include "CTerravoxDoc.h"

#include "CMainFrame.h"
#include "CTerravoxApp.h"
#include "CTerravoxView.h"
#include "DibImage.h"
#include "MessageSink.h"
#include "NewPlanetCommand.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <span>

namespace {

// The wait cursor for the lifetime of the object.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void reportFileError(const char* what, const QString& path, const QString& detail)
{
    showMessage(nullptr, QMessageBox::Warning,
        QStringLiteral("%1\n\n%2: %3").arg(QLatin1String(what), QDir::toNativeSeparators(path), detail));
}

} // namespace

CTerravoxDoc::CTerravoxDoc(QObject* parent)
    : QObject(parent)
{
}

bool CTerravoxDoc::OnNewDocument()
{
    CTerravoxApp* app = CTerravoxApp::instance();
    if (!app)
        return false;
    // Named "Dib1", "Dib2", ... until the ground-cover file gives it its name.
    SetTitle(app->NextUntitledTitle());
    if (!runNewPlanetCommand(app->Settings(), settings, app->MainFrame()))
        return false;
    OnOpenDocument(QFile::decodeName(settings.fileName));
    planetMade = true;
    return true;
}

bool CTerravoxDoc::OnOpenDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportFileError("Failed to open document.", path, file.errorString());
        return false;
    }
    DeleteContents();
    WaitCursor wait;
    const qint64 size = file.size();
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    QByteArray readBytes;
    std::span<const std::uint8_t> bytes;
    if (mapped) {
        bytes = {mapped, static_cast<std::size_t>(size)};
    } else {
        readBytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            reportFileError("Failed to open document.", path, file.errorString());
            return false;
        }
        bytes = {
            reinterpret_cast<const std::uint8_t*>(readBytes.constData()), static_cast<std::size_t>(readBytes.size())};
    }
    dib.Read(bytes);
    if (mapped)
        file.unmap(mapped);
    if (!dib.HasBitmap()) {
        showMessage(nullptr, QMessageBox::Information, QStringLiteral("Cannot load DIB"));
        return false;
    }
    SetPathName(path);
    SetModifiedFlag(false);
    DibChanged();
    return true;
}

bool CTerravoxDoc::OnSaveDocument(const QString& path)
{
    const std::vector<std::uint8_t> bytes = dib.Save();
    if (bytes.empty()) {
        // Nothing to write: the file on disk is left alone.
        showMessage(nullptr, QMessageBox::Information, QStringLiteral("Cannot save DIB"));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reportFileError("Failed to save document.", path, file.errorString());
        return false;
    }
    WaitCursor wait;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (!file.commit()) {
        reportFileError("Failed to save document.", path, file.errorString());
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CTerravoxDoc::DoSave(const QString& path)
{
    QString target = path;
    if (target.isEmpty()) {
        CTerravoxApp* app = CTerravoxApp::instance();
        QString suggestion = pathName.isEmpty() ? title : pathName;
        if (QFileInfo(suggestion).suffix().isEmpty())
            suggestion += QStringLiteral(".bmp");
        target = QFileDialog::getSaveFileName(app ? app->MainFrame() : nullptr, QStringLiteral("Save As"), suggestion,
            QStringLiteral("Bitmap Files (*.bmp);;All Files (*)"));
        if (target.isEmpty())
            return false;
        if (QFileInfo(target).suffix().isEmpty())
            target += QStringLiteral(".bmp");
    }
    if (!OnSaveDocument(target))
        return false;
    if (target != pathName)
        SetPathName(target);
    return true;
}

bool CTerravoxDoc::SaveModified()
{
    if (!modified)
        return true;
    switch (showMessage(nullptr, QMessageBox::Warning, QStringLiteral("Save changes to %1?").arg(title),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return DoFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void CTerravoxDoc::DeleteContents()
{
    dib.Free();
    image = QImage();
}

void CTerravoxDoc::SetModifiedFlag(bool on)
{
    if (modified == on)
        return;
    modified = on;
    emit modifiedChanged(on);
}

void CTerravoxDoc::SetPathName(const QString& path, bool addToRecentFiles)
{
    const QFileInfo file(path);
    pathName = file.absoluteFilePath();
    SetTitle(file.fileName());
    if (addToRecentFiles)
        if (CTerravoxApp* app = CTerravoxApp::instance())
            app->AddToRecentFileList(pathName);
}

void CTerravoxDoc::SetTitle(const QString& newTitle)
{
    title = newTitle;
    emit titleChanged();
}

void CTerravoxDoc::DibChanged()
{
    image = dibToImage(dib);
    UpdateAllViews();
    emit dibChanged();
}

void CTerravoxDoc::AddView(CTerravoxView* view)
{
    views.append(view);
    emit titleChanged(); // the window titles number the views
}

void CTerravoxDoc::RemoveView(CTerravoxView* view)
{
    views.removeAll(view);
    if (views.isEmpty())
        deleteLater();
    else
        emit titleChanged();
}

void CTerravoxDoc::UpdateAllViews()
{
    for (CTerravoxView* view : views)
        view->viewport()->update();
}
