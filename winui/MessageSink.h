#pragma once
// Every message box of the shell and the bitmap documents goes through
// showMessage, so that tests can read the messages instead of blocking on a
// modal box. The default handler shows a QMessageBox captioned "Terravox".
#include <QMessageBox>

using MessageHandler = QMessageBox::StandardButton (*)(
    QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons);

QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Installs a handler (nullptr restores the default) and returns the previous one.
MessageHandler setMessageHandler(MessageHandler handler);
