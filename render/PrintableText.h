#pragma once
// Text from users (option values, PROJ strings) shown in one-line messages
// and recorded in files that must hold text.
#include <string>

// Whether text is well-formed UTF-8: no stray continuation byte, no sequence
// cut short, no overlong form, no surrogate, nothing above U+10FFFF.
bool isUtf8(const std::string& text);

// The text with every byte that is not part of a well-formed UTF-8 character,
// and every control character (a newline, a tab, DEL), written as \xNN, so
// that it prints as one line of text: "a\nb\xff" becomes "a\x0ab\xff".
// Well-formed text without control characters comes back unchanged.
std::string printableText(const std::string& text);
