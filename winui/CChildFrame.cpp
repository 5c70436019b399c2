/*
 * Keeps a child window's title and modified mark in step with its view's document, and decides
 * whether the window may close.
 */
#include "CChildFrame.h"

#include "CTerravoxDoc.h"
#include "CTerravoxView.h"
#include "GenerationMonitor.h"
#include "ProgramIcon.h"

#include <QCloseEvent>

CChildFrame::CChildFrame(CTerravoxView* childView, QWidget* parent)
    : QMdiSubWindow(parent)
    , view(childView)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(view);
    setWindowIcon(programIcon());
    CTerravoxDoc* document = view->GetDocument();
    connect(document, &CTerravoxDoc::titleChanged, this, &CChildFrame::updateTitle);
    connect(document, &CTerravoxDoc::modifiedChanged, this, &QWidget::setWindowModified);
    updateTitle();
}

// Without the disconnect, a title change sent while the base class destroys the view would call
// updateTitle on a frame already partly destroyed.
CChildFrame::~CChildFrame()
{
    // The view goes after this frame and tells the document, which then
    // renumbers the titles of the windows that remain.
    if (CTerravoxDoc* document = view->GetDocument())
        disconnect(document, nullptr, this, nullptr);
}

void CChildFrame::updateTitle()
{
    CTerravoxDoc* document = view->GetDocument();
    if (!document)
        return;
    QString title = document->GetTitle();
    const qsizetype count = document->Views().size();
    // Views are numbered from 1 only when the document has several: the second of two gets ":2".
    if (count > 1)
        title += QStringLiteral(":%1").arg(document->Views().indexOf(view) + 1);
    // Qt shows its modified marker at "[*]", and hides the placeholder otherwise.
    setWindowTitle(title + QStringLiteral("[*]"));
    setWindowModified(document->IsModified());
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (GenerationMonitor::instance().isGenerating()) {
        event->ignore();
        return;
    }
    CTerravoxDoc* document = view->GetDocument();
    // Only the document's last view asks about saving, since closing another leaves the document
    // open in a window.
    if (document && document->Views().size() == 1 && !document->SaveModified(this)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
