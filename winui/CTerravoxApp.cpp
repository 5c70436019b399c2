#include "CTerravoxApp.h"

#include "CChildFrame.h"
#include "CMainFrame.h"
#include "CTerravoxDoc.h"
#include "CTerravoxView.h"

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
    auto* document = new CTerravoxDoc(this);
    if (!document->OnNewDocument()) {
        delete document;
        return nullptr;
    }
    CreateNewFrame(document);
    return document;
}

void CTerravoxApp::OnFileOpen()
{
    const QString path = QFileDialog::getOpenFileName(
        mainFrame.get(), QStringLiteral("Open"), QString(), QStringLiteral("Bitmap Files (*.bmp);;All Files (*)"));
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

CTerravoxDoc* CTerravoxApp::OpenDocumentFile(const QString& path)
{
    if (CTerravoxDoc* open = findDocument(path)) {
        if (auto* frame = qobject_cast<CChildFrame*>(open->Views().first()->parentWidget()))
            mainFrame->mdiArea()->setActiveSubWindow(frame);
        return open;
    }
    auto* document = new CTerravoxDoc(this);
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

CTerravoxDoc* CTerravoxApp::findDocument(const QString& path) const
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (CTerravoxDoc* document : Documents())
        if (document->GetPathName() == absolute)
            return document;
    return nullptr;
}
