// The terminal renderer and the DOS glyphs it draws, on every system: the
// bytes an xterm-compatible terminal is sent for the screen model's changes.
#include <gtest/gtest.h>

#include <regex>
#include <set>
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

// The numbers of the private modes a sequence sets (h) or resets (l).
std::set<std::string> PrivateModes(const std::string& sequence, char action) {
    const std::regex mode(std::string(R"(\x1b\[\?([0-9]+))") + action);
    std::set<std::string> modes;
    for (auto m = std::sregex_iterator(sequence.begin(), sequence.end(), mode); m != std::sregex_iterator(); ++m) {
        modes.insert((*m)[1]);
    }
    return modes;
}

// What matters about the sequences, not their bytes: the start hides the
// cursor and stops the terminal's own wrap, and scrolls rows 1 to height - 1
// only (no region where that would be one row); the restore sets again
// every mode the start reset and resets none, and gives the whole screen
// its scrolling back between a save and a restore of the cursor, so that the
// cursor stays where it stands, however often it is sent.
TEST(TerminalRender, StartAndRestoreSequences) {
    const std::string restore(TerminalRestoreSequence());
    const std::regex region(R"(\x1b\[([0-9]+);([0-9]+)r)");
    for (const int height : {2, 3, 4, 25, 50, 200}) {
        SCOPED_TRACE("height " + std::to_string(height));
        const std::string start = TerminalStartSequence(height);
        EXPECT_EQ(PrivateModes(start, 'l'), (std::set<std::string>{"25", "7"})) << "the cursor hidden, no wrap";
        EXPECT_EQ(PrivateModes(start, 'h'), std::set<std::string>{});
        std::smatch rows;
        if (height - 1 == 1) {
            EXPECT_FALSE(std::regex_search(start, rows, region)) << "no terminal keeps a region of one row";
        } else {
            ASSERT_TRUE(std::regex_search(start, rows, region));
            EXPECT_EQ(rows[1], "1");
            EXPECT_EQ(rows[2], std::to_string(height - 1));
        }
        EXPECT_EQ(PrivateModes(restore, 'h'), PrivateModes(start, 'l'));
    }
    EXPECT_EQ(PrivateModes(restore, 'l'), std::set<std::string>{});
    const auto save = restore.find("\x1b" "7");
    const auto fullScreen = restore.find("\x1b[r");
    const auto back = restore.find("\x1b" "8");
    ASSERT_NE(fullScreen, std::string::npos) << "the whole screen scrolls again";
    EXPECT_LT(save, fullScreen) << "the cursor saved before the region is reset, which homes it";
    EXPECT_NE(back, std::string::npos);
    EXPECT_GT(back, fullScreen) << "and put back after";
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
