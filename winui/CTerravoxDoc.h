#pragma once
// The bitmap document: one CDib, the planet settings it was made from, its
// path and title, its own modified flag and the views that show it.
#include "CDib.h"
#include "PlanetSettings.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class CTerravoxView;

class CTerravoxDoc : public QObject {
    Q_OBJECT

public:
    explicit CTerravoxDoc(QObject* parent = nullptr);

    // File New: the New Planet dialog and the generation, then the
    // ground-cover file is opened. False when the dialog was cancelled or no
    // planet was made; the caller then discards the document.
    bool OnNewDocument();
    // Reads the bitmap; on failure a message has been shown and the caller
    // discards the document.
    bool OnOpenDocument(const QString& path);
    // Writes the bitmap; on failure a message has been shown and the file on
    // disk is as it was.
    bool OnSaveDocument(const QString& path);

    // File Save (path empty: ask for one, as File Save As does).
    bool DoSave(const QString& path);
    bool DoFileSave() { return DoSave(pathName); }
    // Asks whether to save a modified document: false when the user cancels
    // or the save fails.
    bool SaveModified();
    void DeleteContents();

    bool IsModified() const { return modified; }
    void SetModifiedFlag(bool on = true);

    const QString& GetPathName() const { return pathName; }
    const QString& GetTitle() const { return title; }
    void SetPathName(const QString& path, bool addToRecentFiles = true);
    void SetTitle(const QString& newTitle);

    PlanetSettings& Settings() { return settings; }
    // True for a document File New made: Settings() then hold the settings and
    // the seed of its planet, from which Export Planet makes the planet again.
    bool IsPlanet() const { return planetMade; }
    CDib& Dib() { return dib; }
    const CDib& Dib() const { return dib; }
    // The bitmap decoded for drawing; null without a bitmap.
    const QImage& Image() const { return image; }
    // Call after the CDib has changed: decodes it again and redraws the views.
    void DibChanged();

    const QList<CTerravoxView*>& Views() const { return views; }
    void AddView(CTerravoxView* view);
    void RemoveView(CTerravoxView* view); // the document deletes itself with its last view
    void UpdateAllViews();

signals:
    void titleChanged();
    void modifiedChanged(bool modified);
    // The bitmap was replaced (a paste, a reload): pictures made from it are stale.
    void dibChanged();

private:
    PlanetSettings settings;
    bool planetMade = false;
    CDib dib;
    QImage image;
    bool modified = false;
    QString pathName;
    QString title;
    QList<CTerravoxView*> views;
};
