// The terminal renderer and the DOS glyphs it draws, on every system: the
// bytes an xterm-compatible terminal is sent for the screen model's changes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/cp437_glyphs.h"
#include "console/screen_model.h"
#include "console/terminal_render.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::TestConsole;

// A line on the screen model, drawn by the renderer as a POSIX terminal is.
void DrawLine(Console& console, std::string_view text) {
    ScreenPrintLine(console.screen, text);
    RenderChanges(console);
}

TEST(Cp437, GlyphsOfTheDosCharacterSet) {
    EXPECT_EQ(Cp437AsUtf8(0), " ");
    EXPECT_EQ(Cp437AsUtf8(1), "\u263A");
    EXPECT_EQ(Cp437AsUtf8(27), "\u2190");
    EXPECT_EQ(Cp437AsUtf8('A'), "A");
    EXPECT_EQ(Cp437AsUtf8(127), "\u2302");
    EXPECT_EQ(Cp437AsUtf8(128), "\u00C7");
    EXPECT_EQ(Cp437AsUtf8(176), "\u2591");
    EXPECT_EQ(Cp437AsUtf8(219), "\u2588");
    EXPECT_EQ(Cp437AsUtf8(255), "\u00A0");
    EXPECT_EQ(Cp437AsAscii(27), '?');
    EXPECT_EQ(Cp437AsAscii('~'), '~');
    EXPECT_EQ(Cp437AsAscii(0), ' ');
}

TEST(TerminalRender, SendsOnlyGlyphsAndOwnSequences) {
    Console console = TestConsole(true, 80, 25, 24);
    console.output.clear();
    DrawLine(console, std::string("A\x1b[2J\x07\tB") + '\0' + "\xb0");
    EXPECT_EQ(console.output,
              "\x1b[24;1HA\u2190[2J\x07   B \u2591"  // ESC as its glyph; the tab to column 9
              "\x1b[24;1H\x1b" "D");                 // the line end on the window's last row scrolls
    EXPECT_EQ(console.output.find("\x1b[2J"), std::string::npos);
}

TEST(TerminalRender, MovesOnlyWhenTheCursorIsNotThere) {
    Console console = TestConsole(true, 10, 5, 1);
    console.terminal.utf8 = false;
    console.output.clear();
    DrawLine(console, "0123456789AB");  // wraps: the model sends the move, not the terminal
    EXPECT_EQ(console.output, "\x1b[1;1H0123456789\x1b[2;1HAB\x1b[3;1H");
    console.output.clear();
    DrawLine(console, "\x1b\xff");
    EXPECT_EQ(console.output, "??\x1b[4;1H");
    console.output.clear();
    DrawLine(console, "\x0c");
    EXPECT_EQ(console.output,
              "\x1b[1;1H\x1b[2K\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K\x1b[4;1H\x1b[2K\x1b[2;1H");
}

TEST(TerminalRender, StartAndRestoreSequences) {
    EXPECT_EQ(TerminalStartSequence(25), "\x1b[?25l\x1b[?7l\x1b[1;24r");
    EXPECT_EQ(TerminalStartSequence(2), "\x1b[?25l\x1b[?7l") << "no terminal keeps a region of one row";
    EXPECT_EQ(TerminalRestoreSequence(), "\x1b" "7\x1b[r\x1b" "8\x1b[?7h\x1b[?25h");
}

TEST(TerminalRender, WindowOfOneRowIsBlankedForAScroll) {
    Console console = TestConsole(true, 80, 2, 1);
    console.terminal.utf8 = false;
    console.output.clear();
    DrawLine(console, "ab");
    EXPECT_EQ(console.output, "\x1b[1;1Hab\x1b[1;1H\x1b[2K");
}

}  // namespace
}  // namespace orvant
