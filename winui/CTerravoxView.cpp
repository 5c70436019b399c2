/*
 * Scrolls, zooms, paints, prints and copies the bitmap of a document. The zoom and the bitmap's
 * size give totalSize, from which updateScrollBars sets the scroll ranges; the bar values are the
 * only record of the scroll position, and painting and the mapping from viewport to bitmap points
 * read them. A change of zoom or bitmap therefore goes through SetScrollSizes, which also
 * repaints. The document is held by a QPointer and can vanish before the view, so it is tested
 * before use.
 */
#include "CTerravoxView.h"

#include "CTerravoxDoc.h"
#include "DibImage.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cstdlib>

namespace {

QSize bitmapSize(const CDib& dib)
{
    return {dib.Width(), std::abs(dib.Height())};
}

// The zoom steps of Zoom In and Zoom Out.
constexpr double ZoomSteps[]
    = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 1.5, 2, 3, 4, 6, 8, 12, 16};

// A picture with any extent keeps at least 1 pixel: 5 pixels at 1/16 give 0.3125 and come out as
// 1. The -1 of an invalid QSize gives 0.
int zoomed(int length, double zoom)
{
    // A hair above the exact product, so that 300 x 2/3 is 200.
    return length > 0 ? std::max(1, static_cast<int>(std::floor(length * zoom + 1e-6))) : 0;
}

} // namespace

CTerravoxView::CTerravoxView(CTerravoxDoc* doc, QWidget* parent)
    : QAbstractScrollArea(parent)
    , document(doc)
{
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true); // the status bar follows the pointer
    doc->AddView(this);
    connect(doc, &CTerravoxDoc::contentsChanged, this, &CTerravoxView::BitmapSizeChanged);
    // The document sends contentsChanged before reloaded, so the scroll sizes are already new
    // here. A file read again at its old size keeps the zoom and, with it, the place being looked
    // at.
    connect(doc, &CTerravoxDoc::reloaded, this, [this](QSize previousSize) {
        if (document && bitmapSize(document->Dib()) != previousSize)
            FitToBitmap();
    });
}

CTerravoxView::~CTerravoxView()
{
    if (document)
        document->RemoveView(this);
}

void CTerravoxView::OnInitialUpdate()
{
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame && frame->mdiArea()) {
        frame->show();
        frame->mdiArea()->setActiveSubWindow(frame);
    }
    fitFrame();
}

void CTerravoxView::FitToBitmap()
{
    if (zoom != 1) {
        // Set directly and not through SetZoom, because fitFrame works out the scroll sizes for
        // the new zoom itself.
        zoom = 1;
        emit zoomChanged(zoom);
    }
    // A maximized or minimized frame reports false, so there the picture stays at 100 %.
    if (fitFrame())
        ZoomToFit();
}

bool CTerravoxView::fitFrame()
{
    bool larger = false;
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame && frame->mdiArea()) {
        if (!frame->isMaximized() && !frame->isMinimized()) {
            // What the frame's borders, title bar and the view's own border
            // take around the picture (no scroll bars are shown yet).
            SetScrollSizes(QSize());
            const QSize decoration = frame->size() - viewport()->size();
            const QSize client = frame->mdiArea()->viewport()->size();
            // With a frame of 420 x 340 around a viewport of 400 x 300 the decoration is 20 x 40,
            // so a 600 x 400 picture needs 620 x 440. In a client area of 800 x 430 that is too
            // high, and the frame takes the whole area in both directions.
            const QSize fitted = zoomedSize() + decoration;
            larger = fitted.width() > client.width() || fitted.height() > client.height();
            frame->setGeometry(QRect(QPoint(0, 0), larger ? client : fitted));
        }
    }
    SetScrollSizes(zoomedSize());
    return larger;
}

QSize CTerravoxView::zoomedSize() const
{
    const QSize bitmap = document ? bitmapSize(document->Dib()) : QSize();
    return {zoomed(bitmap.width(), zoom), zoomed(bitmap.height(), zoom)};
}

QSize CTerravoxView::NaturalFrameSize() const
{
    const QWidget* frame = parentWidget();
    const int border = 2 * frameWidth();
    const QSize view = zoomedSize() + QSize(border, border);
    return frame ? view + (frame->size() - size()) : view;
}

void CTerravoxView::SetZoom(double newZoom)
{
    const QSize page = viewport()->size();
    SetZoom(newZoom, QPointF(page.width() / 2.0, page.height() / 2.0));
}

// Not limited to the bitmap: a point beside the picture gives coordinates outside it. With the bar
// at 200, x = 100 at zoom 2 is bitmap column 150.
QPointF CTerravoxView::BitmapPointAt(QPointF at) const
{
    return {(horizontalScrollBar()->value() + at.x()) / zoom, (verticalScrollBar()->value() + at.y()) / zoom};
}

void CTerravoxView::SetZoom(double newZoom, QPointF anchor)
{
    newZoom = std::clamp(newZoom, MinZoom, MaxZoom);
    if (newZoom == zoom)
        return;
    // The bitmap point under the anchor stays there.
    const QPointF point = BitmapPointAt(anchor);
    zoom = newZoom;
    // The ranges have to change before the values are set, since a scroll bar cuts a value to its
    // range. From zoom 1 to 2 with the bar at 200 and the anchor at 100, point 300 moves to 600
    // and the bar to 500. Near the picture's edges that cut can shift the point.
    SetScrollSizes(zoomedSize());
    horizontalScrollBar()->setValue(qRound(point.x() * zoom - anchor.x()));
    verticalScrollBar()->setValue(qRound(point.y() * zoom - anchor.y()));
    emit zoomChanged(zoom);
}

void CTerravoxView::ZoomIn()
{
    // A zoom set by the wheel or by ZoomToFit can lie between steps: from 0.7 this goes to 1, and
    // ZoomOut to 2/3. The small margin keeps rounding from choosing the step already in use; at
    // the last step nothing happens.
    for (double step : ZoomSteps)
        if (step > zoom * (1 + 1e-9)) {
            SetZoom(step);
            return;
        }
}

void CTerravoxView::ZoomOut()
{
    for (auto step = std::rbegin(ZoomSteps); step != std::rend(ZoomSteps); ++step)
        if (*step < zoom * (1 - 1e-9)) {
            SetZoom(*step);
            return;
        }
}

void CTerravoxView::ActualSize()
{
    SetZoom(1);
}

void CTerravoxView::ZoomToFit()
{
    const QSize bitmap = document ? bitmapSize(document->Dib()) : QSize();
    if (bitmap.isEmpty())
        return;
    // The viewport's size as it would be without scroll bars. A 1000 x 500 bitmap in 500 x 400
    // gives min(0.5, 0.8) = 0.5. Small pictures are enlarged, and SetZoom holds the result within
    // its limits.
    const QSize room = maximumViewportSize();
    SetZoom(std::min(
        static_cast<double>(room.width()) / bitmap.width(), static_cast<double>(room.height()) / bitmap.height()));
}

QString CTerravoxView::ZoomText(double zoom)
{
    const double percent = zoom * 100;
    if (std::abs(percent - std::round(percent)) < 0.05)
        return QStringLiteral("%1%").arg(qRound(percent));
    return QStringLiteral("%1%").arg(percent, 0, 'f', 1);
}

void CTerravoxView::SetScrollSizes(QSize total)
{
    totalSize = total.expandedTo(QSize(0, 0));
    updateScrollBars();
    viewport()->update();
}

void CTerravoxView::BitmapSizeChanged()
{
    SetScrollSizes(zoomedSize());
}

void CTerravoxView::updateScrollBars()
{
    // A picture that fits the view without scroll bars needs none, even
    // while they are still shown.
    QSize page = viewport()->size();
    // Say the bars take 15 pixels of an 800 x 600 view and the picture is 790 x 590. Measured
    // against 785 x 585 it would get a range of 5 and keep the bars up; against the full room the
    // range is 0 and they go.
    const QSize room = maximumViewportSize();
    if (totalSize.width() <= room.width() && totalSize.height() <= room.height())
        page = room;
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

void CTerravoxView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (zoom == 1) {
        painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        OnDraw(painter);
        return;
    }
    if (!document || document->Image().isNull())
        return;
    // Only the part of the picture in the exposed rectangle is scaled: a
    // 6144 x 4608 composite is never transformed as a whole.
    const QPoint origin(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // In coordinates of the zoomed picture, cut to its extent, so the areas beside the picture
    // keep the background. Past the empty test totalSize has no zero side to divide by.
    const QRect target = event->rect().translated(origin) & QRect(QPoint(0, 0), totalSize);
    if (target.isEmpty())
        return;
    const QImage& image = document->Image();
    // Derived from the rounded totalSize and not from zoom, so the whole target maps onto the
    // whole image. For 300 pixels shown as 200 the factor is 1.5, and 50 columns from 100 come
    // from 75 columns at 150.
    const double scaleX = static_cast<double>(image.width()) / totalSize.width();
    const double scaleY = static_cast<double>(image.height()) / totalSize.height();
    const QRectF source(target.x() * scaleX, target.y() * scaleY, target.width() * scaleX, target.height() * scaleY);
    // Smaller than its size the picture is filtered, so a map does not
    // speckle; larger it keeps sharp pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 1);
    painter.drawImage(QRectF(target.translated(-origin)), image, source);
}

void CTerravoxView::keyPressEvent(QKeyEvent* event)
{
    // Home and End go to the picture's top-left and bottom-right corners; the
    // arrows and Page Up and Down are the scroll area's own.
    if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        const bool home = event->key() == Qt::Key_Home;
        for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
            bar->setValue(home ? bar->minimum() : bar->maximum());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CTerravoxView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One notch (120) zooms by a quarter, about the point under the pointer.
    const double notches = event->angleDelta().y() / 120.0;
    // Fractions of a notch work as well: 30 units zoom by the fourth root of 1.25, about 1.057.
    // Turning back by the same amount restores the zoom up to rounding, unless a limit cut it.
    if (notches != 0)
        SetZoom(zoom * std::pow(1.25, notches), event->position());
    event->accept();
}

void CTerravoxView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    panning = true;
    panFrom = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void CTerravoxView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (panning) {
        // The picture follows the pointer.
        const QPoint moved = at - panFrom;
        panFrom = at;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    }
    QString text;
    if (document) {
        const QPointF point = BitmapPointAt(event->position());
        CursorValues values;
        // During a drag the pointer can be left of or above the picture. The cast drops the
        // fraction, so without this test -0.4 would count as pixel 0.
        if (point.x() >= 0 && point.y() >= 0
            && readout.valuesAt(document->GetPlanet(), document->Image().size(),
                QPoint(static_cast<int>(point.x()), static_cast<int>(point.y())), values))
            text = CursorReadout::text(values);
    }
    emit cursorTextChanged(text);
    event->accept();
}

void CTerravoxView::mouseReleaseEvent(QMouseEvent* event)
{
    if (panning && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
        panning = false;
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CTerravoxView::leaveEvent(QEvent* event)
{
    emit cursorTextChanged(QString());
    QAbstractScrollArea::leaveEvent(event);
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
    // Starts with a double because the product can pass the int range: 600 * 4800 * 1200 is
    // already 3456000000. At 600 dpi both ways a 1600 x 1200 bitmap on a page 4800 wide becomes
    // 3600 high; with dpiY 300 it is 1800.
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
    // The clipboard takes ownership of mime.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void CTerravoxView::OnEditPaste()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!document || !mime)
        return;
    // Read into a bitmap of its own, so a failed paste leaves the document as it was. The image
    // form is the second choice, for a clipboard without a BMP or with one that Read rejects.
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
        return;                            // clipboard failures are silent
    document->PasteDib(std::move(pasted)); // every view of the document follows the new size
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

QPrinter& CTerravoxView::currentPrinter()
{
    if (handedPrinter)
        return *handedPrinter;
    // Made at first use and kept, so choices made in the print dialog hold for the next print or
    // preview. A handed printer goes first and is not owned by the view.
    if (!ownPrinter)
        ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *ownPrinter;
}

void CTerravoxView::OnFilePrint()
{
    QPrinter& target = currentPrinter();
    QPrintDialog dialog(&target, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintOn(target);
}

void CTerravoxView::OnFilePrintPreview()
{
    QPrintPreviewDialog preview(&currentPrinter(), window());
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { PrintOn(*target); });
    preview.exec();
}
