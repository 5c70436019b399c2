/*
 * Converts file names between raw bytes and QString so that a byte outside valid UTF-8 survives as
 * an escape unit. pathFromNative walks the bytes, asking validSequence at each position whether a
 * multi-byte character starts there; nativePath walks the UTF-16 units and undoes the escapes that
 * isStray recognises. absolutePath and localFileOf pass the bytes of getcwd and of a URL through
 * pathFromNative, so their results carry the same escapes. shownPath and shownName replace the
 * escapes, after which the text may no longer lead back to the file.
 */
#include "NativePath.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

#include <unistd.h>

namespace {

constexpr char16_t StrayBase = 0xDC00; // a stray byte b is U+DC00 + b (b >= 0x80)

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at bytes[at] and its code point, or 0
// when the byte there starts none (stray, overlong, surrogate, above U+10FFFF).
int validSequence(QByteArrayView bytes, qsizetype at, char32_t& codePoint)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    int length = 0;
    unsigned char low = 0x80; // range of the second byte
    unsigned char high = 0xBF;
    // Leads begin at C2 because C0 and C1 could start only overlong forms and 80 to BF are
    // continuation bytes. ASCII falls through to the last branch and also gets 0, so the caller
    // has to tell it apart.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        if (lead == 0xED)
            high = 0x9F; // U+D800 to U+DFFF above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF above
    } else {
        return 0;
    }
    // The length test comes first so that byte(1) is not read past the end of a sequence cut
    // short.
    if (bytes.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        // Each continuation byte adds six bits: for E2 82 AC the value goes from 2 to 0x82 to
        // 0x20AC.
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    return length;
}

bool isStray(char16_t unit)
{
    return unit >= StrayBase + 0x80 && unit <= StrayBase + 0xFF;
}

void appendUtf8(QByteArray& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.append(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.append(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.append(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

QString pathFromNative(QByteArrayView bytes)
{
    QString path;
    path.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const int length = validSequence(bytes, at, codePoint);
        // This test has to precede the stray branch, since validSequence returns 0 for ASCII too;
        // otherwise "a" would become U+DC61, which isStray does not accept.
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            path.append(QChar(static_cast<char16_t>(bytes[at])));
            ++at;
        } else if (length == 0) {
            // One byte is consumed at a time, so a name ending in the cut sequence E2 82 yields
            // U+DCE2 and then U+DC82.
            path.append(QChar(static_cast<char16_t>(StrayBase + static_cast<unsigned char>(bytes[at]))));
            ++at;
        } else {
            const char32_t text[] = {codePoint};
            path.append(QString::fromUcs4(text, 1));
            at += length;
        }
    }
    return path;
}

QByteArray nativePath(const QString& path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        // Pairs are tested before strays because the low half of a real pair can lie in the stray
        // range: U+1F480 is D83D DC80, and its second unit must not turn into the byte 80.
        if (QChar::isHighSurrogate(unit) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, path[i + 1].unicode()));
            ++i;
        } else if (isStray(unit)) {
            bytes.append(static_cast<char>(unit - StrayBase));
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, QChar::ReplacementCharacter); // no file name has one
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString absolutePath(const QString& path)
{
    // An empty path stays empty instead of becoming the current directory.
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    QByteArray folder(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles and the call is repeated; on another
    // error Qt's own idea of the current directory is used.
    while (!::getcwd(folder.data(), static_cast<std::size_t>(folder.size()))) {
        if (errno != ERANGE)
            return QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path);
        folder.resize(folder.size() * 2);
    }
    // The view is built from a plain pointer and so ends at the terminating zero, leaving out the
    // buffer's padding.
    return QDir::cleanPath(pathFromNative(QByteArrayView(folder.constData())) + QLatin1Char('/') + path);
}

QString localFileOf(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // The fully encoded path is pure ASCII, so toLatin1 loses nothing; %FF then decodes to the
    // byte FF and is held as U+DCFF.
    return pathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool hasStrayBytes(const QString& path)
{
    for (const QChar c : path)
        if (isStray(c.unicode()))
            return true;
    return false;
}

QString shownPath(const QString& path)
{
    QString shown = QDir::toNativeSeparators(path);
    for (QChar& c : shown)
        if (isStray(c.unicode()))
            c = QChar::ReplacementCharacter;
    return shown;
}

QString shownName(const QString& path)
{
    return shownPath(QFileInfo(path).fileName());
}
