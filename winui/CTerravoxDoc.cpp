#include "CTerravoxDoc.h"

#include "DibImage.h"
#include "MessageSink.h"
#include "NativePath.h"
#include "NewPlanetCommand.h"
#include "PictureFile.h"
#include "ReplacementFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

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
        QStringLiteral("%1\n\n%2: %3").arg(QLatin1String(what), shownPath(path), detail));
}

QString writeErrorText(int error)
{
    if (error == ReplacementFile::NotRegularFile)
        return QStringLiteral("not a regular file");
    if (error == 0)
        return QStringLiteral("unknown error");
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a document saved under name really writes. A user who opened a
// picture through a symbolic link means the picture, as every editor does:
// the link's target is saved and the link stays. ReplacementFile itself
// never follows a link (the output folders rely on that), so the target is
// resolved here; a dangling link is replaced by the file.
std::string savedFileName(const QByteArray& name)
{
    struct stat status { };
    if (::lstat(name.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return name.toStdString();
    char* resolved = ::realpath(name.constData(), nullptr);
    if (!resolved)
        return name.toStdString();
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// The size and modification time of the file, false when there is none.
bool fileState(const QString& path, qint64& size, QDateTime& time)
{
    struct stat status { };
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &status) != 0)
        return false;
    size = static_cast<qint64>(status.st_size);
    time = QDateTime::fromMSecsSinceEpoch(qint64{status.st_mtim.tv_sec} * 1000 + status.st_mtim.tv_nsec / 1000000);
    return true;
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
        OnOpenDocument(
            pathFromNative(QByteArrayView(settings.fileName, qstrnlen(settings.fileName, sizeof settings.fileName))));
        SetPlanet(std::move(result.planet));
        return true;
    }
    SetPlanet(std::move(result.planet));
    // The file could not be written: the map stays in memory, to be saved elsewhere.
    dib = std::move(result.ground);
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
        showMessage(
            nullptr, QMessageBox::Information, QStringLiteral("Cannot load DIB"), QMessageBox::Ok, shownPath(path));
        return false;
    case PictureRead::Status::TooManyPixels:
        showMessage(nullptr, QMessageBox::Information, QStringLiteral("Cannot load DIB"), QMessageBox::Ok,
            QStringLiteral("%1\nThe picture has more than %2 pixels.").arg(shownPath(path)).arg(CDib::MaxPixels));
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
    qint64 size = 0;
    QDateTime time;
    if (!hasFileState || !fileState(pathName, size, time))
        return false;
    return size != fileSize || time != fileTime;
}

void CTerravoxDoc::RememberFileState()
{
    fileSize = 0;
    fileTime = QDateTime();
    hasFileState = fileState(pathName, fileSize, fileTime);
}

bool CTerravoxDoc::OnSaveDocument(const QString& path)
{
    const std::vector<std::uint8_t> bytes = dib.Save();
    if (bytes.empty()) {
        // Nothing to write: the file on disk is left alone.
        showMessage(nullptr, QMessageBox::Information, QStringLiteral("Cannot save DIB"));
        return false;
    }
    // Written by its own bytes, so that a name Qt cannot decode is saved
    // under that very name; the old file stays whole until the new one is.
    ReplacementFile file(savedFileName(nativePath(path)).c_str());
    if (!file.stream()) {
        reportFileError("Failed to save document.", path, writeErrorText(file.error()));
        return false;
    }
    WaitCursor wait;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
        reportFileError("Failed to save document.", path, writeErrorText(errno));
        return false;
    }
    if (!file.commit()) {
        reportFileError("Failed to save document.", path, writeErrorText(file.error()));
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
    if (absolutePath(target) == pathName && IsChangedOnDisk()
        && showMessage(nullptr, QMessageBox::Warning,
               QStringLiteral("%1 has changed on disk since it was opened. Replace it with this document?").arg(title),
               QMessageBox::Yes | QMessageBox::Cancel)
            != QMessageBox::Yes)
        return false;
    if (!OnSaveDocument(target))
        return false;
    if (absolutePath(target) != pathName)
        SetPathName(target);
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
    pathName = absolutePath(path);
    SetTitle(shownName(pathName));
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
