// Characters in the terminal's own letters: the UTF-8 that a file name's
// bytes may hold, and the cells each character takes on a screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvant {

// The character that bytes begin with, when they begin with a valid UTF-8
// sequence of two to four bytes (no overlong form, no surrogate, none past
// U+10FFFF); size 0 when they do not. Single bytes below 128 are not taken:
// they are the console's own bytes.
struct Utf8Character {
    char32_t point = 0;
    std::size_t size = 0;
};
Utf8Character MultiByteCharacterAt(std::string_view bytes);

// The cells a character takes on a screen, by Unicode's East Asian Width and
// general category: 2 for the wide and fullwidth ones (W, F), 0 for
// combining and format characters (Mn, Me, Cf but the soft hyphen; the
// Hangul jamo that join the syllable before them), -1 for controls (C0,
// DEL, C1, the line and paragraph separators), 1 for the rest. The rule of
// the C library's wcwidth, for a system that has none (the Windows console).
int UnicodeCells(char32_t point);

// UTF-8 as UTF-16; a byte that begins no valid sequence becomes U+FFFD.
std::u16string Utf16Of(std::string_view utf8);

}  // namespace orvant
