#include "CTerravoxApp.h"

#include "CChildFrame.h"
#include "CMainFrame.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "GeneratePlanetMaps.h"
#include "MessageSink.h"
#include "NativePath.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMdiArea>
#include <QPrinter>
#include <QTimer>

namespace {
CTerravoxApp* theApp = nullptr;
} // namespace

CTerravoxApp::CTerravoxApp()
{
    theApp = this;
    // The settings store: the profile of this program for this user.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    QCoreApplication::setApplicationName(QStringLiteral("Terravox"));
    // Large composites decode to more than Qt's default 256 MB.
    QImageReader::setAllocationLimit(1024);
}

CTerravoxApp::~CTerravoxApp()
{
    mainFrame.reset(); // the frames go first: their views still reach the documents
    if (theApp == this)
        theApp = nullptr;
}

CTerravoxApp* CTerravoxApp::instance()
{
    return theApp;
}

bool CTerravoxApp::InitInstance(const QStringList& arguments)
{
    recentFiles.read();
    mainFrame = std::make_unique<CMainFrame>(*this);
    if (!mainFrame->LoadFrame())
        return false;
    mainFrame->show();

    // A plain start opens nothing. "FILE" opens it; "/p FILE" prints it to
    // the default printer and "/pt FILE PRINTER" to the named one, then quit.
    if (arguments.size() >= 2 && (arguments[0] == QLatin1String("/p") || arguments[0] == QLatin1String("/pt"))) {
        if (arguments[0] == QLatin1String("/pt") && arguments.size() >= 3)
            Printer().setPrinterName(arguments[2]);
        if (CTerravoxDoc* document = OpenDocumentFile(arguments[1])) {
            document->Views().first()->PrintOn(Printer());
            document->SetModifiedFlag(false);
        }
        QTimer::singleShot(0, mainFrame.get(), &QWidget::close);
    } else if (!arguments.isEmpty()) {
        OpenDocumentFile(arguments[0]);
    }
    return true;
}

QPrinter& CTerravoxApp::Printer()
{
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

CTerravoxDoc* CTerravoxApp::OnFileNew()
{
    // The files about to be written may be open: one with changes of its own
    // is only written over when the user says so.
    const auto check = [this](const PlanetSettings& chosen, QWidget* dialog) {
        const QStringList targets = plannedOutputFiles(chosen);
        for (CTerravoxDoc* open : Documents())
            if (open->IsModified() && targets.contains(open->GetPathName())
                && showMessage(dialog, QMessageBox::Warning,
                       QStringLiteral("%1 has unsaved changes, and the new planet will be written over it. "
                                      "Generate and lose your changes?")
                           .arg(open->GetTitle()),
                       QMessageBox::Yes | QMessageBox::Cancel)
                    != QMessageBox::Yes)
                return false;
        return true;
    };
    CTerravoxDoc* document = newDocument();
    // Named "Dib1", "Dib2", ... until the ground-cover file gives it its name.
    document->SetTitle(NextUntitledTitle());
    if (!document->OnNewDocument(settings, mainFrame.get(), check)) {
        delete document;
        return nullptr;
    }
    // The documents showing the files just written read them again; the one
    // showing the ground-cover map takes the new planet, in place of the one
    // it showed before, instead of a second document of the same file.
    CTerravoxDoc* sameFile = nullptr;
    const QStringList written = plannedOutputFiles(document->Settings());
    for (CTerravoxDoc* open : Documents()) {
        if (!written.contains(open->GetPathName()) || !open->IsChangedOnDisk())
            continue;
        if (open->Reload() && !document->GetPathName().isEmpty() && open->GetPathName() == document->GetPathName())
            sameFile = open;
    }
    if (sameFile) {
        sameFile->Settings() = document->Settings();
        sameFile->SetPlanet(document->GetPlanet());
        delete document;
        if (auto* frame = qobject_cast<CChildFrame*>(sameFile->Views().first()->parentWidget()))
            mainFrame->mdiArea()->setActiveSubWindow(frame);
        return sameFile;
    }
    CreateNewFrame(document);
    return document;
}

void CTerravoxApp::OnFileOpen()
{
    const QString path = QFileDialog::getOpenFileName(mainFrame.get(), QStringLiteral("Open"), QString(),
        QStringLiteral("Bitmap Files (*.bmp);;Pictures (*.bmp *.png *.jpg *.jpeg);;All Files (*)"));
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

CTerravoxDoc* CTerravoxApp::OpenDocumentFile(const QString& path)
{
    if (CTerravoxDoc* open = findDocument(path)) {
        // The window shows the file only while the file is as it was loaded
        // or saved: a changed file is read again, after a question when the
        // document has changes of its own.
        if (open->IsChangedOnDisk()) {
            if (!open->IsModified()
                || showMessage(mainFrame.get(), QMessageBox::Warning,
                       QStringLiteral("%1 has changed on disk. Reload it and lose your changes?").arg(open->GetTitle()),
                       QMessageBox::Yes | QMessageBox::No)
                    == QMessageBox::Yes)
                open->Reload();
        }
        if (auto* frame = qobject_cast<CChildFrame*>(open->Views().first()->parentWidget()))
            mainFrame->mdiArea()->setActiveSubWindow(frame);
        return open;
    }
    CTerravoxDoc* document = newDocument();
    if (!document->OnOpenDocument(path)) {
        delete document;
        return nullptr;
    }
    CreateNewFrame(document);
    return document;
}

CChildFrame* CTerravoxApp::CreateNewFrame(CTerravoxDoc* document)
{
    auto* view = new CTerravoxView(document);
    view->SetPrinter(&Printer());
    auto* frame = new CChildFrame(view);
    mainFrame->mdiArea()->addSubWindow(frame);
    view->OnInitialUpdate();
    return frame;
}

void CTerravoxApp::AddToRecentFileList(const QString& path)
{
    recentFiles.add(path);
    emit recentFilesChanged();
}

QList<CTerravoxDoc*> CTerravoxApp::Documents() const
{
    QList<CTerravoxDoc*> documents;
    for (QObject* child : children())
        if (auto* document = qobject_cast<CTerravoxDoc*>(child); document && !document->Views().isEmpty())
            documents.append(document);
    return documents;
}

bool CTerravoxApp::SaveAllModified()
{
    for (CTerravoxDoc* document : Documents())
        if (!document->SaveModified())
            return false;
    return true;
}

QString CTerravoxApp::NextUntitledTitle()
{
    return QStringLiteral("Dib%1").arg(++untitledCount);
}

CTerravoxDoc* CTerravoxApp::newDocument()
{
    auto* document = new CTerravoxDoc(this);
    connect(document, &CTerravoxDoc::pathChanged, this, [this](const QString& path, bool addToRecentFiles) {
        if (addToRecentFiles)
            AddToRecentFileList(path);
    });
    return document;
}

CTerravoxDoc* CTerravoxApp::findDocument(const QString& path) const
{
    const QString absolute = absolutePath(path);
    for (CTerravoxDoc* document : Documents())
        if (document->GetPathName() == absolute)
            return document;
    return nullptr;
}
