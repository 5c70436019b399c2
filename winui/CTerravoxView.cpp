#include "CTerravoxView.h"

#include "CTerravoxApp.h"
#include "CTerravoxDoc.h"
#include "DibImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <cstdlib>

namespace {

QSize bitmapSize(const CDib& dib)
{
    return {dib.Width(), std::abs(dib.Height())};
}

} // namespace

CTerravoxView::CTerravoxView(CTerravoxDoc* doc, QWidget* parent)
    : QAbstractScrollArea(parent)
    , document(doc)
{
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    doc->AddView(this);
}

CTerravoxView::~CTerravoxView()
{
    if (document)
        document->RemoveView(this);
}

void CTerravoxView::OnInitialUpdate()
{
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    const QSize bitmap = document ? bitmapSize(document->Dib()) : QSize();
    if (frame && frame->mdiArea()) {
        frame->show();
        frame->mdiArea()->setActiveSubWindow(frame);
        if (!frame->isMaximized() && !frame->isMinimized()) {
            // What the frame's borders, title bar and the view's own border
            // take around the picture (no scroll bars are shown yet).
            SetScrollSizes(QSize());
            const QSize decoration = frame->size() - viewport()->size();
            const QSize client = frame->mdiArea()->viewport()->size();
            const QSize fitted = bitmap + decoration;
            if (fitted.width() > client.width() || fitted.height() > client.height())
                frame->setGeometry(QRect(QPoint(0, 0), client));
            else
                frame->setGeometry(QRect(QPoint(0, 0), fitted));
        }
    }
    SetScrollSizes(bitmap);
}

void CTerravoxView::SetScrollSizes(QSize total)
{
    totalSize = total.expandedTo(QSize(0, 0));
    updateScrollBars();
    viewport()->update();
}

void CTerravoxView::BitmapSizeChanged()
{
    SetScrollSizes(document ? bitmapSize(document->Dib()) : QSize());
}

void CTerravoxView::updateScrollBars()
{
    const QSize page = viewport()->size();
    horizontalScrollBar()->setPageStep(page.width());
    horizontalScrollBar()->setSingleStep(qMax(1, page.width() / 10));
    horizontalScrollBar()->setRange(0, qMax(0, totalSize.width() - page.width()));
    verticalScrollBar()->setPageStep(page.height());
    verticalScrollBar()->setSingleStep(qMax(1, page.height() / 10));
    verticalScrollBar()->setRange(0, qMax(0, totalSize.height() - page.height()));
}

void CTerravoxView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void CTerravoxView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CTerravoxView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    OnDraw(painter);
}

void CTerravoxView::OnDraw(QPainter& painter, const QPrinter* printer)
{
    if (!document || document->Image().isNull())
        return;
    const QImage& image = document->Image();
    if (!printer) {
        painter.drawImage(QPoint(0, 0), image);
        return;
    }
    const QRect destination = PrintDestination(
        printer->width(), printer->logicalDpiX(), printer->logicalDpiY(), bitmapSize(document->Dib()));
    painter.drawImage(destination, image);
}

QRect CTerravoxView::PrintDestination(int pageWidth, int dpiX, int dpiY, QSize bitmap)
{
    if (bitmap.isEmpty() || dpiX <= 0)
        return {};
    const double height
        = static_cast<double>(dpiY) * pageWidth * bitmap.height() / (static_cast<double>(dpiX) * bitmap.width());
    return {0, 0, pageWidth, static_cast<int>(height)};
}

int CTerravoxView::RealizePalette(bool) const
{
    return 0;
}

bool CTerravoxView::CanCopy() const
{
    return document && document->Dib().HasBitmap();
}

bool CTerravoxView::CanPaste()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime && (mime->hasFormat(QLatin1String(BitmapMimeType)) || mime->hasImage());
}

void CTerravoxView::OnEditCopy()
{
    if (!CanCopy())
        return;
    const std::vector<std::uint8_t> file = document->Dib().FileImage();
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(BitmapMimeType),
        QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size())));
    // Other programs mostly take PNG.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (document->Image().save(&buffer, "PNG"))
        mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime);
}

void CTerravoxView::OnEditPaste()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!document || !mime)
        return;
    CDib pasted;
    bool loaded = false;
    if (mime->hasFormat(QLatin1String(BitmapMimeType))) {
        const QByteArray file = mime->data(QLatin1String(BitmapMimeType));
        loaded = pasted.Read(
                     {reinterpret_cast<const std::uint8_t*>(file.constData()), static_cast<std::size_t>(file.size())})
            > 0;
    }
    if (!loaded && mime->hasImage())
        loaded = dibFromImage(pasted, qvariant_cast<QImage>(mime->imageData()));
    if (!loaded)
        return; // clipboard failures are silent
    document->Dib() = std::move(pasted);
    document->SetModifiedFlag();
    document->DibChanged();
    for (CTerravoxView* view : document->Views())
        view->BitmapSizeChanged();
    RealizePalette(false);
}

bool CTerravoxView::PrintOn(QPrinter& printer)
{
    if (document)
        printer.setDocName(document->GetTitle());
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    OnDraw(painter, &printer);
    return painter.end();
}

void CTerravoxView::OnFilePrint()
{
    QPrinter& printer = CTerravoxApp::instance()->Printer();
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintOn(printer);
}

void CTerravoxView::OnFilePrintPreview()
{
    QPrinter& printer = CTerravoxApp::instance()->Printer();
    QPrintPreviewDialog preview(&printer, window());
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { PrintOn(*target); });
    preview.exec();
}
