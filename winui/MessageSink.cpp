/*
 * Sends each message through currentHandler, a function pointer that starts as showMessageBox and
 * that setMessageHandler swaps. The two show functions only fill in the fixed caption or the empty
 * informative text.
 */
#include "MessageSink.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>

namespace {

QMessageBox::StandardButton showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
    const QString& text, QMessageBox::StandardButtons buttons, const QString& informative)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setInformativeText(informative);
    // Must come before exec, which shows the box and blocks until it is closed.
    fitCaption(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

MessageHandler currentHandler = showMessageBox;

} // namespace

QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text,
    QMessageBox::StandardButtons buttons, const QString& informative)
{
    return currentHandler(parent, icon, QStringLiteral("Terravox"), text, buttons, informative);
}

QMessageBox::StandardButton showCaptionedMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
    const QString& text, QMessageBox::StandardButtons buttons)
{
    return currentHandler(parent, icon, caption, text, buttons, QString());
}

MessageHandler setMessageHandler(MessageHandler handler)
{
    // Never null, because a null handler is replaced below; passing it back later undoes the
    // change.
    MessageHandler previous = currentHandler;
    currentHandler = handler ? handler : showMessageBox;
    return previous;
}

void fitCaption(QMessageBox& box)
{
    // The title bar holds the caption, the window's icon and its buttons.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    // Four title-bar heights are allowed for icon and buttons: at height 30, a 200-pixel caption
    // asks for 200 + 120 + 24 = 344.
    const int buttons = 4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + buttons + 24;
    // The spacer goes into a new last row across all columns, so it widens the box without moving
    // its contents.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
            grid->columnCount());
}
