#pragma once
// The scrolling view of a bitmap document: draws the bitmap at its own size
// on the screen and across the page width on a printer, and copies and
// pastes it through the clipboard.
#include <QAbstractScrollArea>
#include <QPointer>
#include <QRect>
#include <QSize>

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
    void OnDraw(QPainter& painter, const QPrinter* printer = nullptr);
    void SetScrollSizes(QSize total);
    // The document's bitmap has a new size: the scroll sizes follow it.
    void BitmapSizeChanged();
    QSize GetTotalSize() const { return totalSize; }

    // Qt draws in true colour with the colour table already applied, so there
    // is no palette to realise: no entry ever changes.
    int RealizePalette(bool background) const;

    bool CanCopy() const;
    static bool CanPaste();
    void OnEditCopy();
    void OnEditPaste();

    void OnFilePrint();
    void OnFilePrintPreview();
    // Prints the bitmap on one page; false when the printer cannot be opened.
    bool PrintOn(QPrinter& printer);
    // Where the bitmap goes on a page pageWidth device pixels wide: the full
    // width, the height keeping the picture's aspect on a printer whose
    // resolution is dpiX x dpiY.
    static QRect PrintDestination(int pageWidth, int dpiX, int dpiY, QSize bitmap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();

    QPointer<CTerravoxDoc> document;
    QSize totalSize;
};
