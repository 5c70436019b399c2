#pragma once
// The application object: the last used planet settings (in memory only),
// the settings store, the recent-file list, the printer set up for the run,
// and the document manager that opens documents into child frames.
#include "PlanetSettings.h"
#include "RecentFileList.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

class CChildFrame;
class CMainFrame;
class CTerravoxDoc;
class QPrinter;

class CTerravoxApp : public QObject {
    Q_OBJECT

public:
    CTerravoxApp();
    ~CTerravoxApp() override;
    static CTerravoxApp* instance();

    // Start-up: settings store, recent files, main frame, command line.
    // arguments are the program's arguments without the program name.
    // False when the main frame cannot be made.
    bool InitInstance(const QStringList& arguments);

    PlanetSettings& Settings() { return settings; }
    CMainFrame* MainFrame() const { return mainFrame.get(); }
    RecentFileList& RecentFiles() { return recentFiles; }
    QPrinter& Printer();

    // File New: a new document from the New Planet dialog; null when cancelled.
    CTerravoxDoc* OnFileNew();
    // File Open: asks for a file and opens it.
    void OnFileOpen();
    // Opens a bitmap file into a new child frame, or activates the frame
    // that already shows it. Null (and no window) when it cannot be opened.
    CTerravoxDoc* OpenDocumentFile(const QString& path);
    // Another child frame with a new view on the document.
    CChildFrame* CreateNewFrame(CTerravoxDoc* document);

    void AddToRecentFileList(const QString& path);
    QList<CTerravoxDoc*> Documents() const;
    // Asks about every modified document; false when the user cancels.
    bool SaveAllModified();
    // "Dib1", "Dib2", ... for documents without a file.
    QString NextUntitledTitle();

signals:
    void recentFilesChanged();

private:
    CTerravoxDoc* findDocument(const QString& path) const;
    // A new document of this application: its path goes to the recent files.
    CTerravoxDoc* newDocument();

    PlanetSettings settings;
    RecentFileList recentFiles;
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<CMainFrame> mainFrame;
    int untitledCount = 0;
};
