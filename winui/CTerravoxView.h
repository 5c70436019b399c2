#pragma once
// The scrolling view of a bitmap document: draws the bitmap on the screen at
// the view's own zoom (100 % at first) and across the page width on a
// printer, whatever the zoom, and copies and pastes it through the clipboard.
//
// It behaves like an image viewer: Ctrl+wheel zooms about the pointer,
// dragging with the left or middle button pans, a picture shown smaller
// than its size is filtered smoothly and a larger one keeps sharp pixels,
// and over a planet's map it tells the longitude, latitude and the planet's
// values under the pointer (CursorReadout.h).
#include <QAbstractScrollArea>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>

#include "CursorReadout.h"

class CTerravoxDoc;
class QPainter;
class QPrinter;

class CTerravoxView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The MIME type under which Copy puts the bitmap, as a complete BMP file.
    static constexpr const char* BitmapMimeType = "image/bmp";

    explicit CTerravoxView(CTerravoxDoc* document, QWidget* parent = nullptr);
    ~CTerravoxView() override;

    CTerravoxDoc* GetDocument() const { return document; }

    // Activates the child frame and fits it to the bitmap: the picture shows
    // whole when it fits in the main window's client area, otherwise the frame
    // fills the client area and scrolls.
    void OnInitialUpdate();
    // After the file was read again at another size: the frame is fitted
    // again as on opening, at 100 %, and a picture larger than the client
    // area is then zoomed to fit.
    void FitToBitmap();
    void OnDraw(QPainter& painter, const QPrinter* printer = nullptr);
    void SetScrollSizes(QSize total);
    // The document's bitmap has a new size: the scroll sizes follow it.
    void BitmapSizeChanged();
    // The size of the child frame that shows the whole picture at the
    // current zoom without scroll bars.
    QSize NaturalFrameSize() const;

    // The zoom: screen pixels per bitmap pixel, 1/16 to 16. Changing it keeps
    // the bitmap point at `anchor` (viewport pixels; by default the middle of
    // the view) where it is.
    double Zoom() const { return zoom; }
    void SetZoom(double newZoom);
    void SetZoom(double newZoom, QPointF anchor);
    // The bitmap point (pixels, fractions within) under a viewport point.
    QPointF BitmapPointAt(QPointF viewportPoint) const;
    void ZoomIn();  // the next step of 1/16 ... 1/2, 2/3, 1, 1.5, 2, 3, 4 ... 16
    void ZoomOut(); // the step before
    void ActualSize();
    void ZoomToFit(); // the whole picture in the view as it is now, without scroll bars
    // "100%", "33.3%", "1600%".
    static QString ZoomText(double zoom);
    static constexpr double MinZoom = 1.0 / 16;
    static constexpr double MaxZoom = 16;
    QSize GetTotalSize() const { return totalSize; }

    // Qt draws in true colour with the colour table already applied, so there
    // is no palette to realise: no entry ever changes.
    int RealizePalette(bool background) const;

    bool CanCopy() const;
    static bool CanPaste();
    void OnEditCopy();
    void OnEditPaste();

    // The printer File Print and Print Preview use, handed down by the
    // application (null: a printer of the view's own).
    void SetPrinter(QPrinter* applicationPrinter) { handedPrinter = applicationPrinter; }
    void OnFilePrint();
    void OnFilePrintPreview();
    // Prints the bitmap on one page; false when the printer cannot be opened.
    bool PrintOn(QPrinter& printer);
    // Where the bitmap goes on a page pageWidth device pixels wide: the full
    // width, the height keeping the picture's aspect on a printer whose
    // resolution is dpiX x dpiY.
    static QRect PrintDestination(int pageWidth, int dpiX, int dpiY, QSize bitmap);

signals:
    void zoomChanged(double zoom);
    // What the status bar says about the point under the pointer; empty when
    // there is nothing to say.
    void cursorTextChanged(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    // The fit of OnInitialUpdate; true when the picture is larger than the
    // client area (the frame then fills it).
    bool fitFrame();

    QSize zoomedSize() const; // the picture's size on the screen

    QPrinter& currentPrinter();

    QPointer<CTerravoxDoc> document;
    QPrinter* handedPrinter = nullptr;
    std::unique_ptr<QPrinter> ownPrinter;
    QSize totalSize;
    double zoom = 1.0;
    bool panning = false;
    QPoint panFrom; // viewport point where the drag last was
    CursorReadout readout;
};
