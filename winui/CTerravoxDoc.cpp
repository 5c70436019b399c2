#include "CTerravoxDoc.h"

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

bool CTerravoxDoc::OnNewDocument(PlanetSettings& applicationSettings, QWidget* mainWindow, const NewPlanetCheck& check)
{
    GenerationResult result = runNewPlanetCommand(applicationSettings, settings, mainWindow, check);
    if (!result.made)
        return false;
    // The document keeps the planet, so that its data can be exported,
    // written or not.
    planet = std::move(result.planet);
    if (result.groundWritten) {
        OnOpenDocument(QFile::decodeName(settings.fileName));
        return true;
    }
    // The file could not be written: the map stays in memory, to be saved elsewhere.
    dib = std::move(result.ground);
    SetModifiedFlag(true);
    DibChanged();
    return true;
}

namespace {

// Reads a bitmap file into dib; false after a message when it cannot.
bool readBitmapFile(const QString& path, CDib& dib)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportFileError("Failed to open document.", path, file.errorString());
        return false;
    }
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
    return true;
}

} // namespace

bool CTerravoxDoc::OnOpenDocument(const QString& path)
{
    DeleteContents();
    if (!readBitmapFile(path, dib))
        return false;
    SetPathName(path);
    SetModifiedFlag(false);
    RememberFileState();
    DibChanged();
    return true;
}

bool CTerravoxDoc::Reload()
{
    CDib fresh;
    if (pathName.isEmpty() || !readBitmapFile(pathName, fresh))
        return false;
    dib = std::move(fresh);
    SetModifiedFlag(false);
    RememberFileState();
    DibChanged();
    for (CTerravoxView* view : views)
        view->BitmapSizeChanged();
    return true;
}

bool CTerravoxDoc::IsChangedOnDisk() const
{
    if (!hasFileState || pathName.isEmpty())
        return false;
    const QFileInfo file(pathName);
    if (!file.exists())
        return false;
    return file.size() != fileSize || file.lastModified() != fileTime;
}

void CTerravoxDoc::RememberFileState()
{
    const QFileInfo file(pathName);
    hasFileState = !pathName.isEmpty() && file.exists();
    fileSize = hasFileState ? file.size() : 0;
    fileTime = hasFileState ? file.lastModified() : QDateTime();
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
        QString suggestion = pathName.isEmpty() ? title : pathName;
        if (QFileInfo(suggestion).suffix().isEmpty())
            suggestion += QStringLiteral(".bmp");
        // Over the window that shows the document.
        QWidget* parent = views.isEmpty() ? nullptr : views.first()->window();
        target = QFileDialog::getSaveFileName(
            parent, QStringLiteral("Save As"), suggestion, QStringLiteral("Bitmap Files (*.bmp);;All Files (*)"));
        if (target.isEmpty())
            return false;
        if (QFileInfo(target).suffix().isEmpty())
            target += QStringLiteral(".bmp");
    }
    if (QFileInfo(target).absoluteFilePath() == pathName && IsChangedOnDisk()
        && showMessage(nullptr, QMessageBox::Warning,
               QStringLiteral("%1 has changed on disk since it was opened. Replace it with this document?").arg(title),
               QMessageBox::Yes | QMessageBox::Cancel)
            != QMessageBox::Yes)
        return false;
    if (!OnSaveDocument(target))
        return false;
    if (QFileInfo(target).absoluteFilePath() != pathName)
        SetPathName(target);
    RememberFileState();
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
    emit pathChanged(pathName, addToRecentFiles);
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
    emit contentsChanged();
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
