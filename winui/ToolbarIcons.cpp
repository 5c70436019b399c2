// Each picture is drawn on a 16x15 grid with 1-pixel lines, in the spirit of
// classic tool bar buttons: a page for New, a folder for Open, a diskette for
// Save, scissors, two pages, a clipboard, a printer and a question mark.
#include "ToolbarIcons.h"

#include "CommandIds.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Draws small tool bar pictures in code, one for each known command id. toolbarIcon paints on a
// transparent 16x15 pixmap through drawButton, which picks the shapes by id and uses drawPage
// wherever a sheet with a folded corner is needed. Shapes drawn later cover earlier ones, so the
// order of calls within a picture matters, and each case sets its own pen and brush.
const QColor Ink(0, 0, 0);
const QColor Paper(255, 255, 255);

// The outline includes both end pixels, so a page covers w + 1 columns and h + 1 rows: (3, 1, 9,
// 13) fills columns 3 to 12 and rows 1 to 14, the last row of the pixmap. The fold takes 4 pixels,
// so w and h must not be smaller. Leaves the pen at Ink and the brush at Paper.
void drawPage(QPainter& p, int x, int y, int w, int h)
{
    p.setPen(Ink);
    p.setBrush(Paper);
    QPolygon page;
    page << QPoint(x, y) << QPoint(x + w - 4, y) << QPoint(x + w, y + 4) << QPoint(x + w, y + h) << QPoint(x, y + h);
    p.drawPolygon(page);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

void drawButton(QPainter& p, int commandId)
{
    switch (commandId) {
    case ID_FILE_NEW:
        drawPage(p, 3, 1, 9, 13);
        break;
    case ID_FILE_OPEN:
        p.setPen(Ink);
        p.setBrush(QColor(255, 255, 0));
        p.drawRect(1, 4, 11, 9);
        p.setBrush(QColor(128, 128, 0));
        p.drawPolygon(QPolygon({QPoint(1, 13), QPoint(4, 7), QPoint(15, 7), QPoint(12, 13)}));
        break;
    case ID_FILE_SAVE:
        p.setPen(Ink);
        p.setBrush(QColor(0, 0, 128));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Paper);
        p.drawRect(3, 1, 9, 6);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(4, 9, 7, 5);
        break;
    case ID_EDIT_CUT:
        p.setPen(QPen(Ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawLine(4, 1, 9, 9);
        p.drawLine(11, 1, 6, 9);
        p.setPen(QPen(QColor(0, 0, 128), 1.5));
        p.drawEllipse(QRectF(2.5, 9.5, 4, 4));
        p.drawEllipse(QRectF(8.5, 9.5, 4, 4));
        break;
    case ID_EDIT_COPY:
        drawPage(p, 1, 1, 8, 9);
        // Drawn second so that its white fill hides the overlapped corner of the first page.
        drawPage(p, 6, 5, 8, 9);
        break;
    case ID_EDIT_PASTE:
        p.setPen(Ink);
        p.setBrush(QColor(128, 128, 0));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(4, 1, 4, 2);
        drawPage(p, 7, 6, 7, 8);
        break;
    case ID_FILE_PRINT:
        p.setPen(Ink);
        p.setBrush(Paper);
        p.drawRect(4, 1, 8, 5);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(Paper);
        p.drawRect(4, 10, 8, 4);
        p.setPen(QColor(0, 128, 0));
        p.drawPoint(13, 8);
        break;
    // The braces keep hook out of the default label's scope; a jump past its initialization would
    // not compile.
    case ID_APP_ABOUT: {
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.setBrush(Qt::NoBrush);
        QPainterPath hook;
        hook.moveTo(4.5, 5);
        hook.cubicTo(4.5, 0.5, 11.5, 0.5, 11.5, 5);
        hook.cubicTo(11.5, 7.5, 8, 7.5, 8, 10);
        p.drawPath(hook);
        p.drawPoint(QPointF(8, 13));
        break;
    }
    // An unknown id draws nothing, so its icon is fully transparent.
    default:
        break;
    }
}

} // namespace

QIcon toolbarIcon(int commandId)
{
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawButton(painter, commandId);
    // Painting must finish before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}
