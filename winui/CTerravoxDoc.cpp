/*
 * Loads, replaces, reloads and saves the bitmap of one document and keeps its path, title,
 * modified flag and planet in step with it. A new bitmap goes into dib, and DibChanged then
 * decodes it into image and tells the views, so the two have to change together. Opening and
 * reloading drop the planet, clear the modified flag and record the file's size and time; DoSave
 * compares that record with the disk before it writes over the document's own file.
 */
#include "CTerravoxDoc.h"

#include "DibImage.h"
#include "MessageSink.h"
#include "NewPlanetCommand.h"
#include "PictureFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdlib>

namespace {

// The wait cursor for the lifetime of the object.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore twice for one override and pop a cursor set by someone else off Qt's
    // stack.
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
    // written or not; opening the file it wrote would drop any planet.
    if (result.groundWritten) {
        OnOpenDocument(QFile::decodeName(settings.fileName));
        SetPlanet(std::move(result.planet));
        return true;
    }
    SetPlanet(std::move(result.planet));
    // The file could not be written: the map stays in memory, to be saved elsewhere.
    dib = std::move(result.ground);
    // In a document without a path this makes SaveModified ask about the map, and File Save goes
    // on to the Save As dialog.
    SetModifiedFlag(true);
    DibChanged();
    return true;
}

namespace {

// Reads a picture file into dib; false after a message when it cannot.
// converted: the picture was a PNG or JPEG, now held as a bitmap.
bool readBitmapFile(const QString& path, CDib& dib, bool& converted)
{
    WaitCursor wait;
    const PictureRead read = readPictureFile(path, dib);
    converted = read.converted;
    switch (read.status) {
    case PictureRead::Status::Ok:
        return true;
    case PictureRead::Status::CannotOpen:
        reportFileError("Failed to open document.", path, read.detail);
        return false;
    case PictureRead::Status::NotRegular:
        reportFileError("Failed to open document.", path, QStringLiteral("not a regular file"));
        return false;
    case PictureRead::Status::NotABitmap:
        showMessage(nullptr, QMessageBox::Information, QStringLiteral("Cannot load DIB"), QMessageBox::Ok,
            QDir::toNativeSeparators(path));
        return false;
    case PictureRead::Status::TooManyPixels:
        showMessage(nullptr, QMessageBox::Information, QStringLiteral("Cannot load DIB"), QMessageBox::Ok,
            QStringLiteral("%1\nThe picture has more than %2 pixels.")
                .arg(QDir::toNativeSeparators(path))
                .arg(CDib::MaxPixels));
        return false;
    }
    return false;
}

} // namespace

bool CTerravoxDoc::OnOpenDocument(const QString& path)
{
    // The old bitmap is gone before the read, so a failed open cannot return to it. Reload, by
    // contrast, reads into a separate CDib.
    DeleteContents();
    bool converted = false;
    if (!readBitmapFile(path, dib, converted))
        return false;
    savesInPlace = !converted;
    SetPlanet(nullptr);
    SetPathName(path);
    SetModifiedFlag(false);
    RememberFileState();
    DibChanged();
    return true;
}

bool CTerravoxDoc::Reload()
{
    CDib fresh;
    bool converted = false;
    if (pathName.isEmpty() || !readBitmapFile(pathName, fresh, converted))
        return false;
    // Taken before the move replaces dib. Height() can be negative, as in a DIB stored top row
    // first, hence the absolute value.
    const QSize previousSize(dib.Width(), std::abs(dib.Height()));
    dib = std::move(fresh);
    savesInPlace = !converted;
    SetPlanet(nullptr);
    SetModifiedFlag(false);
    RememberFileState();
    DibChanged();
    // Comes after DibChanged, so the views already have their new scroll sizes when they compare
    // this old size with the bitmap's and decide whether to refit.
    emit reloaded(previousSize);
    return true;
}

void CTerravoxDoc::SetPlanet(std::shared_ptr<const FinishedPlanet> shown)
{
    if (planet == shown)
        return;
    planet = std::move(shown);
    emit planetChanged();
}

// Path and savesInPlace stay as they are, so File Save in a document opened from a bitmap file
// writes the pasted picture over that file.
void CTerravoxDoc::PasteDib(CDib&& pasted)
{
    dib = std::move(pasted);
    SetPlanet(nullptr);
    SetModifiedFlag();
    DibChanged();
}

bool CTerravoxDoc::IsChangedOnDisk() const
{
    if (!hasFileState || pathName.isEmpty())
        return false;
    const QFileInfo file(pathName);
    // A file deleted meanwhile counts as unchanged, so DoSave writes it anew without asking.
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

// Turns the bitmap into bytes first, then writes them through QSaveFile, which fills a temporary
// file and puts it in place of the target only at commit(). Path and recorded file state are left
// to DoSave.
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
    // The result needs no check here: QSaveFile remembers a failed write, and commit() then
    // returns false.
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (!file.commit()) {
        reportFileError("Failed to save document.", path, file.errorString());
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CTerravoxDoc::DoSave(const QString& path, QWidget* dialogParent)
{
    QString target = path;
    if (target.isEmpty()) {
        QString suggestion = pathName.isEmpty() ? title : pathName;
        // The picture's folder and name are kept and only the last suffix changes: /maps/a.b.png
        // gives /maps/a.b.bmp.
        if (!savesInPlace) {
            const QFileInfo picture(pathName);
            suggestion = picture.dir().filePath(picture.completeBaseName() + QStringLiteral(".bmp"));
        }
        if (QFileInfo(suggestion).suffix().isEmpty())
            suggestion += QStringLiteral(".bmp");
        target = QFileDialog::getSaveFileName(
            dialogParent, QStringLiteral("Save As"), suggestion, QStringLiteral("Bitmap Files (*.bmp);;All Files (*)"));
        if (target.isEmpty())
            return false;
        if (QFileInfo(target).suffix().isEmpty())
            target += QStringLiteral(".bmp");
    }
    // SetPathName stores an absolute path, so the target is made absolute as well before the two
    // are compared. Saving under another name skips the question.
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
    // The file now holds the bitmap itself, so the next File Save can go straight to pathName. The
    // state is recorded anew because otherwise this very save would look like a change from
    // outside.
    savesInPlace = true;
    RememberFileState();
    return true;
}

bool CTerravoxDoc::SaveModified(QWidget* dialogParent)
{
    if (!modified)
        return true;
    switch (showMessage(nullptr, QMessageBox::Warning, QStringLiteral("Save changes to %1?").arg(title),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return DoFileSave(dialogParent);
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Sends no signal and leaves path, planet and modified flag alone; a caller that goes on to fill
// dib calls DibChanged afterwards.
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
    emit contentsChanged();
}

void CTerravoxDoc::AddView(CTerravoxView* view)
{
    views.append(view);
    emit titleChanged(); // the window titles number the views
}

// Called from the view's destructor. deleteLater() postpones the deletion to the event loop, so
// the document outlives this call.
void CTerravoxDoc::RemoveView(CTerravoxView* view)
{
    views.removeAll(view);
    if (views.isEmpty())
        deleteLater();
    else
        emit titleChanged();
}
