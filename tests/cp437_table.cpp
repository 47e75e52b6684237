// Prints the tool's code page 437 table, one line a byte from 0 to 255: the
// glyph in UTF-8, the UTF-16 unit of the Windows console in hex, and the
// byte that Cp437ByteOf gives back for that unit. tests/e2e/test_cp437.py
// holds it to Python's cp437 codec.
#include <cstdio>

#include "console/cp437_glyphs.h"

int main() {
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<unsigned char>(byte);
        const char16_t unit = orvant::Cp437AsUtf16(b);
        std::printf("%s\t%04x\t%d\n", orvant::Cp437AsUtf8(b).c_str(), static_cast<unsigned>(unit),
                    orvant::Cp437ByteOf(unit));
    }
    return 0;
}
