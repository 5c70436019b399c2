#pragma once
// The globe window of a document: its map on an orthographic globe, turned
// by dragging, zoomed by the wheel, back to longitude and latitude 0 by Home.
// It follows the document: a new bitmap redraws it, and it closes when the
// document goes.
#include "GlobeRenderer.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class CTerravoxDoc;
class QMdiArea;
class QMdiSubWindow;

class CGlobeView : public QWidget {
    Q_OBJECT

public:
    explicit CGlobeView(CTerravoxDoc* document, QWidget* parent = nullptr);

    // Opens a globe of the document in a new child window of the area, shown
    // and active. Null when the document's bitmap is no equirectangular map.
    static QMdiSubWindow* Open(QMdiArea* area, CTerravoxDoc* document);
    // A map twice as wide as high: every ground map and any picture of the
    // whole sphere in longitude and latitude.
    static bool CanShow(const CTerravoxDoc* document);

    CTerravoxDoc* GetDocument() const { return document; }
    const GlobeCamera& Camera() const { return camera; }
    void SetCamera(const GlobeCamera& newCamera);
    // The globe as drawn for the widget's present size.
    QImage Render() const;

    QSize sizeHint() const override { return {600, 600}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void mapChanged();

    QPointer<CTerravoxDoc> document;
    QImage map; // the document's picture as 32-bit words, rows from the north
    GlobeCamera camera;
    // Keeps the projection and the threads' transforms between redraws; a
    // cache, so drawing from a const view may refresh it.
    mutable GlobeRenderer renderer;
    QPoint lastMouse;
    bool dragging = false;
};
