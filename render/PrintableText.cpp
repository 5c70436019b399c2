/*
 * Walks text one UTF-8 character at a time with a shared decoder whose result is the step to the
 * next character, or 0 for malformed bytes, at which validation stops and printing escapes one
 * byte and goes on.
 */
#include "PrintableText.h"

#include <cstddef>
#include <cstdio>

namespace {

// Bytes of the UTF-8 character text starts with, of `left` bytes; 0 when
// they are no well-formed character.
std::size_t utf8Length(const unsigned char* text, std::size_t left)
{
    // Reads a byte before checking left, so callers must pass at least one.
    const unsigned char lead = text[0];
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0; // the smallest code of this length: anything below is overlong
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, code = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, code = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, code = lead & 0x07, least = 0x10000;
    else
        return 0;
    // Must precede the loop, which would otherwise read past the end of a cut-off character.
    if (left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, 0x82, then 0x20AC.
        code = (code << 6) | (text[i] & 0x3F);
    }
    // C0 AF decodes to 0x2F, below 0x80, so it is refused as overlong.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

bool isUtf8(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(bytes + i, text.size() - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string printableText(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(bytes + i, text.size() - i);
        if (length > 0 && !isControl(bytes[i])) {
            shown.append(text, i, length);
            i += length;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", bytes[i]);
            shown += escaped;
            // Steps one byte only, so a valid character right after a broken lead byte is kept.
            ++i;
        }
    }
    return shown;
}
