#pragma once
// File names between Qt and the system, without loss.
//
// On Linux a file name is any string of bytes; Qt decodes it as UTF-8 and
// turns each byte that is not part of a valid UTF-8 sequence into U+FFFD, so
// a name such as "a\xFF\xFE.bmp" can be neither opened nor saved again once
// it is a QString. Here such a byte b (always 0x80 to 0xFF) becomes the lone
// surrogate U+DC00 + b instead, which no valid UTF-8 decodes to, and turns
// back into the same byte: every file name survives the trip both ways.
//
//   bytes   61 FF FE 2E 62 6D 70     "a", two stray bytes, ".bmp"
//   QString U+0061 U+DCFF U+DCFE ".bmp"
//
// Paths held this way are opened, saved and looked up only through
// nativePath (Qt's own file classes would write U+FFFD); shownPath and
// shownName give the text for people, with U+FFFD where the escapes are.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QUrl;

// The path whose file-system name is `bytes`.
QString pathFromNative(QByteArrayView bytes);
// The file-system name of a path from pathFromNative (or of any QString).
QByteArray nativePath(const QString& path);
// The path made absolute against the current directory (read as bytes, so
// a current directory with stray bytes stays itself), "." and ".." resolved
// as QDir::cleanPath does; links are not followed.
QString absolutePath(const QString& path);
// The local file a file: URL names, percent-escapes read as bytes (QUrl's
// own toLocalFile turns stray bytes into U+FFFD).
QString localFileOf(const QUrl& url);
// True when the path holds a byte that is not valid UTF-8.
bool hasStrayBytes(const QString& path);
// For messages: native separators, each stray byte shown as U+FFFD.
QString shownPath(const QString& path);
// The last component of the path, as shownPath shows it.
QString shownName(const QString& path);
