#pragma once
// The bitmap document: one CDib, the planet settings it was made from, its
// path and title, its own modified flag and the views that show it.
//
// A document is a leaf: it knows nothing of the application, its main window
// or its views. It says what happens to it through its signals (path, title,
// contents, a reload, modified flag, planet), and the views, the frames and
// the application, which keeps the recent-file list, listen; what it needs
// for File New and File Save As is handed to it.
#include "CDib.h"
#include "NewPlanetCommand.h"
#include "PlanetSettings.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class CTerravoxView;

class CTerravoxDoc : public QObject {
    Q_OBJECT

public:
    explicit CTerravoxDoc(QObject* parent = nullptr);

    // File New: the New Planet dialog and the generation, then the
    // ground-cover file is opened; when it could not be written, the map it
    // would have held is the document's, untitled and modified. False when
    // the dialog was cancelled or no planet was made; the caller then
    // discards the document. The dialog starts from, and then updates,
    // `applicationSettings`; `check` is asked before generating (see
    // runNewPlanetCommand).
    bool OnNewDocument(PlanetSettings& applicationSettings, QWidget* mainWindow, const NewPlanetCheck& check = {});
    // Reads the bitmap; on failure a message has been shown and the caller
    // discards the document.
    bool OnOpenDocument(const QString& path);
    // Writes the bitmap; on failure a message has been shown and the file on
    // disk is as it was.
    bool OnSaveDocument(const QString& path);

    // Reads the document's file again, keeping the bitmap when the file
    // cannot be read (a message has then been shown); emits reloaded so that
    // the views follow a new size. The modified flag is cleared, and the
    // planet goes: the file is no longer known to show it.
    bool Reload();

    // The file's state (size, modification time) as it was when the document
    // last loaded or saved it. IsChangedOnDisk: the file is there and differs
    // from that state. A document without a file is never changed on disk.
    bool IsChangedOnDisk() const;
    void RememberFileState();

    // File Save (path empty: ask for one over dialogParent, as File Save As
    // does). Saving over the document's own file after it changed on disk
    // asks first. A picture read from a PNG or JPEG file is held and saved as
    // a bitmap, so File Save asks for a .bmp name instead of writing over it.
    bool DoSave(const QString& path, QWidget* dialogParent = nullptr);
    bool DoFileSave(QWidget* dialogParent = nullptr)
    {
        return DoSave(savesInPlace ? pathName : QString(), dialogParent);
    }
    // Asks whether to save a modified document: false when the user cancels
    // or the save fails.
    bool SaveModified(QWidget* dialogParent = nullptr);
    void DeleteContents();

    bool IsModified() const { return modified; }
    void SetModifiedFlag(bool on = true);

    const QString& GetPathName() const { return pathName; }
    const QString& GetTitle() const { return title; }
    // Emits pathChanged; the application adds the path to its recent files
    // when addToRecentFiles is set.
    void SetPathName(const QString& path, bool addToRecentFiles = true);
    void SetTitle(const QString& newTitle);

    PlanetSettings& Settings() { return settings; }
    // True for a document File New made: it then holds the generated planet
    // (its values, statistics and rivers, not its grid), which Export Planet
    // draws and writes without generating it again.
    bool IsPlanet() const { return planet != nullptr; }
    const std::shared_ptr<const FinishedPlanet>& GetPlanet() const { return planet; }
    // The planet the document's bitmap shows (null: none), as File New gives
    // it to the document that shows its ground-cover map.
    void SetPlanet(std::shared_ptr<const FinishedPlanet> shown);
    CDib& Dib() { return dib; }
    const CDib& Dib() const { return dib; }
    // The bitmap decoded for drawing; null without a bitmap.
    const QImage& Image() const { return image; }
    // Call after the CDib has changed: decodes it again and emits contentsChanged.
    void DibChanged();
    // A pasted bitmap: replaces the bitmap and the planet it showed, and marks
    // the document modified.
    void PasteDib(CDib&& pasted);

    // The views that show the document, in the order they were made; the
    // document only counts them (window titles number them).
    const QList<CTerravoxView*>& Views() const { return views; }
    void AddView(CTerravoxView* view);
    void RemoveView(CTerravoxView* view); // the document deletes itself with its last view
    void UpdateAllViews() { emit contentsChanged(); }

signals:
    void pathChanged(const QString& pathName, bool addToRecentFiles);
    void titleChanged();
    void contentsChanged();            // a new bitmap (a paste, a reload): the views and globes redraw it
    void reloaded(QSize previousSize); // the file was read again; the bitmap had previousSize
    void modifiedChanged(bool modified);
    void planetChanged();

private:
    PlanetSettings settings;
    std::shared_ptr<const FinishedPlanet> planet; // null: not made by File New
    CDib dib;
    QImage image;
    bool modified = false;
    QString pathName;
    QString title;
    QList<CTerravoxView*> views;
    bool savesInPlace = true;  // false: pathName holds a picture of another format
    bool hasFileState = false; // loaded from or saved to pathName
    qint64 fileSize = 0;
    QDateTime fileTime;
};
