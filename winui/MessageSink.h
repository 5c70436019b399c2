#pragma once
// The one message sink: every message box of the program (the shell, the
// bitmap documents, the New Planet dialog, the generation and its elapsed
// time) goes through showMessage or showCaptionedMessage, so that tests can
// read the messages instead of blocking on a modal box. The default handler
// shows a QMessageBox wide enough for its whole caption.
#include <QMessageBox>

// informative: the box's secondary text, shown under the text (empty: none).
using MessageHandler = QMessageBox::StandardButton (*)(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
    const QString& text, QMessageBox::StandardButtons buttons, const QString& informative);

// A box captioned "Terravox".
QMessageBox::StandardButton showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok, const QString& informative = {});
QMessageBox::StandardButton showCaptionedMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
    const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Installs a handler (nullptr restores the default) and returns the previous one.
MessageHandler setMessageHandler(MessageHandler handler);

// Makes the box wide enough for its whole caption (a short text would
// otherwise cut the caption short in the title bar).
void fitCaption(QMessageBox& box);
