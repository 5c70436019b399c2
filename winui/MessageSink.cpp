#include "MessageSink.h"

namespace {

QMessageBox::StandardButton showMessageBox(
    QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QStringLiteral("Terravox"), text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

MessageHandler currentHandler = showMessageBox;

} // namespace

QMessageBox::StandardButton showMessage(
    QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    return currentHandler(parent, icon, text, buttons);
}

MessageHandler setMessageHandler(MessageHandler handler)
{
    MessageHandler previous = currentHandler;
    currentHandler = handler ? handler : showMessageBox;
    return previous;
}
