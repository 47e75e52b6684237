// The glyphs of the DOS character set (code page 437), as Unicode.
#pragma once

#include <string>

namespace orvant {

// The glyph of a byte as UTF-8; the zero byte is a blank cell.
std::string Cp437AsUtf8(unsigned char byte);

// The glyph where the terminal only shows ASCII: bytes 32 to 126 as
// themselves, a blank for the zero byte, "?" for the rest.
char Cp437AsAscii(unsigned char byte);

}  // namespace orvant
