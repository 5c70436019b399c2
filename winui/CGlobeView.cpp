/*
 * Shows a document's picture as a globe in an MDI child window and lets mouse and keyboard move
 * it. mapChanged keeps a 32-bit copy of the picture, renewed whenever the document reports new
 * contents. The input handlers work out a new GlobeCamera and hand it to SetCamera, which asks for
 * a repaint; paintEvent then draws what Render makes from the copy and the camera. Open checks the
 * document first and ties the window's title and life to it.
 */
#include "CGlobeView.h"

#include "CTerravoxDoc.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

CGlobeView::CGlobeView(CTerravoxDoc* doc, QWidget* parent)
    : QWidget(parent)
    , document(doc)
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole widget with Render's picture, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    mapChanged();
    if (doc)
        connect(doc, &CTerravoxDoc::contentsChanged, this, &CGlobeView::mapChanged);
}

bool CGlobeView::CanShow(const CTerravoxDoc* doc)
{
    if (!doc || doc->Image().isNull())
        return false;
    const QSize size = doc->Image().size();
    // 1024 x 512 passes, 1024 x 513 does not.
    return size.height() > 0 && size.width() == 2 * size.height();
}

QMdiSubWindow* CGlobeView::Open(QMdiArea* area, CTerravoxDoc* doc)
{
    if (!area || !CanShow(doc))
        return nullptr;
    auto* view = new CGlobeView(doc);
    QMdiSubWindow* frame = area->addSubWindow(view);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    const auto updateTitle = [frame, doc] { frame->setWindowTitle(doc->GetTitle() + QStringLiteral(" - Globe")); };
    updateTitle();
    connect(doc, &CTerravoxDoc::titleChanged, frame, updateTitle);
    // The document deletes itself with its last bitmap view; its globe goes too.
    connect(doc, &QObject::destroyed, frame, &QWidget::close);
    frame->resize(frame->sizeHint());
    frame->show();
    area->setActiveSubWindow(frame);
    view->setFocus();
    return frame;
}

void CGlobeView::mapChanged()
{
    // RGB32 makes each pixel one 32-bit word, which the cast in Render depends on.
    map = document ? document->Image().convertToFormat(QImage::Format_RGB32) : QImage();
    update();
}

void CGlobeView::SetCamera(const GlobeCamera& newCamera)
{
    camera = newCamera;
    update();
}

QImage CGlobeView::Render() const
{
    QImage picture(size(), QImage::Format_RGB32);
    // A widget without width or height gives a null image, which has no pixels to draw into.
    if (picture.isNull())
        return picture;
    GlobePixels source;
    if (!map.isNull()) {
        source.pixels = reinterpret_cast<const std::uint32_t*>(map.constBits());
        source.width = map.width();
        source.height = map.height();
        // Strides count 32-bit words, not bytes: 4096 bytes per line give 1024.
        source.stride = static_cast<std::size_t>(map.bytesPerLine()) / 4;
    }
    const GlobeTarget target{reinterpret_cast<std::uint32_t*>(picture.bits()), picture.width(), picture.height(),
        static_cast<std::size_t>(picture.bytesPerLine()) / 4};
    renderer.draw(source, target, camera);
    return picture;
}

void CGlobeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}

void CGlobeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragging = true;
    lastMouse = event->position().toPoint();
}

void CGlobeView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - lastMouse;
    lastMouse = at;
    SetCamera(turnedBy(camera, moved.x(), moved.y(), globeRadius(width(), height(), camera.zoom)));
}

void CGlobeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CGlobeView::wheelEvent(QWheelEvent* event)
{
    // One notch (120) zooms by a quarter.
    const double notches = event->angleDelta().y() / 120.0;
    GlobeCamera zoomed = camera;
    // Zoom multiplies, so a notch in and a notch out cancel within the limits: 1.0 goes to 1.25
    // and back, and two notches give 1.5625.
    zoomed.zoom = std::clamp(camera.zoom * std::pow(1.25, notches), GlobeMinZoom, GlobeMaxZoom);
    SetCamera(zoomed);
    event->accept();
}

void CGlobeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Home)
        return QWidget::keyPressEvent(event);
    // Starting from a copy of the camera keeps the zoom.
    GlobeCamera home = camera;
    home.centreLonDegrees = 0.0;
    home.centreLatDegrees = 0.0;
    SetCamera(home);
}
