// The glyphs of the DOS character set (code page 437), as Unicode.
#pragma once

#include <string>

namespace orvant {

// The glyph of a byte as UTF-8; the zero byte is a blank cell.
std::string Cp437AsUtf8(unsigned char byte);

// The glyph of a byte as one UTF-16 unit: every glyph of the table lies in
// the Basic Multilingual Plane. The zero byte is a blank cell.
char16_t Cp437AsUtf16(unsigned char byte);

// The byte whose glyph a typed character is: 0 to 127 as themselves, the
// rest looked up among the glyphs of 128 to 255; -1 when none has it.
int Cp437ByteOf(char16_t character);

// The glyph where the terminal only shows ASCII: bytes 32 to 126 as
// themselves, a blank for the zero byte, "?" for the rest.
char Cp437AsAscii(unsigned char byte);

}  // namespace orvant
