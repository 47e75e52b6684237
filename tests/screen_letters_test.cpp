// The screen model with letters of the terminal's own: characters of several
// bytes, of two cells and of none, held as a terminal holds them; and the
// UTF-8 they come from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_calls.h"
#include "console/screen_model.h"
#include "console/terminal_render.h"
#include "console/unicode_letters.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::TestConsole;

// Letters are given their cells here, as the console's system would.
ScreenPiece Letter(const char* utf8, int cells) { return {utf8, cells}; }
ScreenPiece Plain(const char* bytes) { return {bytes}; }

// The cells of a row as text, one entry a cell: "" for an empty cell or the
// right half of a wide letter, "|" marking that right half.
std::vector<std::string> RowCells(const Screen& screen, int row, int columns) {
    std::vector<std::string> cells;
    for (int column = 1; column <= columns; ++column) {
        const Cell cell = CellAt(screen, row, column);
        cells.push_back(cell == WideRightHalf ? "|" : cell == 0 ? "" : CellText(screen, row, column));
    }
    return cells;
}

using Cells = std::vector<std::string>;

TEST(ScreenLetters, HeldAsATerminalHoldsThem) {
    const struct {
        const char* what;
        int width;
        std::optional<int> startColumn;  // placed on row 1 before each line after the first
        std::vector<std::vector<ScreenPiece>> lines;
        Cells row1;
        Cells row2;
        int cursorColumnAfterLastLine;  // on the row below the line's last row
    } cases[] = {
        {"letters of two bytes, a cell each", 8, {}, {{Plain("\""), Letter("у", 1), Letter("р", 1), Plain("\"")}},
         {"\"", "у", "р", "\"", "", "", "", ""}, {}, 1},
        {"a wide letter takes two cells, then a blank and another", 8, {},
         {{Letter("中", 2), Plain(" "), Letter("文", 2), Plain(".")}},
         {"中", "|", " ", "文", "|", ".", "", ""}, {}, 1},
        {"a wide letter that does not fit in the last column goes to the next row", 6, {},
         {{Plain("abcde"), Letter("中", 2), Plain("x")}},
         {"a", "b", "c", "d", "e", ""}, {"中", "|", "x", "", "", ""}, 1},
        {"one that ends in the last column fits", 6, {}, {{Plain("abcd"), Letter("中", 2)}},
         {"a", "b", "c", "d", "中", "|"}, {}, 1},
        {"a combining mark joins the cell before it", 6, {}, {{Plain("cafe"), Letter("\u0301", 0), Plain("!")}},
         {"c", "a", "f", "e\u0301", "!", ""}, {}, 1},
        {"and a wide letter, which keeps its two cells", 6, {}, {{Letter("中", 2), Letter("\u0301", 0), Plain("x")}},
         {"中\u0301", "|", "x", "", "", ""}, {}, 1},
        {"in column 1 it has no cell before it and goes on a blank of its own", 6, {},
         {{Letter("\u0301", 0), Plain("a")}}, {" \u0301", "a", "", "", "", ""}, {}, 1},
        {"writing over a wide letter's right half blanks its left half", 6, 2,
         {{Letter("中", 2)}, {Plain("x")}}, {"", "x", "", "", "", ""}, {}, 1},
        {"writing over its left half blanks its right half", 6, 1, {{Letter("中", 2)}, {Plain("y")}},
         {"y", "", "", "", "", ""}, {}, 1},
        {"a wide letter over the right half of another blanks that one's left half", 6, 2,
         {{Letter("中", 2)}, {Letter("文", 2)}}, {"", "文", "|", "", "", ""}, {}, 1},
        {"a screen of one column shows a wide letter's bytes as glyphs", 1, {}, {{Letter("\xe4\xb8\xad", 2)}},
         {"\xe4"}, {"\xb8"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen = StartScreen(c.width, 6, 1, 1);
        for (const auto& line : c.lines) {
            if (c.startColumn && &line != &c.lines.front()) ScreenPlaceCursor(screen, 1, *c.startColumn);
            ScreenPrintLine(screen, line);
        }
        EXPECT_EQ(RowCells(screen, 1, c.width), c.row1);
        if (!c.row2.empty()) {
            EXPECT_EQ(RowCells(screen, 2, c.width), c.row2);
        }
        EXPECT_EQ(screen.column, c.cursorColumnAfterLastLine);
    }
}

TEST(ScreenLetters, TheCursorMovesByCells) {
    Screen screen = StartScreen(10, 6, 1, 1);
    screen.changes.clear();
    ScreenPrintLine(screen, std::vector<ScreenPiece>{Letter("中", 2), Letter("\u0301", 0), Letter("ł", 1), Plain("x")});
    EXPECT_EQ(RowCells(screen, 1, 5), (Cells{"中\u0301", "|", "ł", "x", ""}));
    ASSERT_EQ(screen.changes.size(), 4u);
    const int columns[] = {1, 1, 3, 4};
    const int cells[] = {2, 2, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(screen.changes[i].column, columns[i]) << i;
        EXPECT_EQ(screen.changes[i].cells, cells[i]) << i;
    }
}

// A line of letters that is wider, in cells, than the columns left on the
// row starts on the next one; counted in bytes, it would have.
TEST(ScreenLetters, ALineThatDoesNotFitInCellsStartsOnTheNextRow) {
    Screen screen = StartScreen(10, 6, 1, 1);
    const std::vector<ScreenPiece> fits = {Letter("у", 1), Letter("р", 1), Letter("о", 1), Letter("в", 1)};
    ScreenPlaceCursor(screen, 1, 7);
    ScreenPrintLine(screen, fits);  // 8 bytes, 4 cells: columns 7 to 10
    EXPECT_EQ(RowCells(screen, 1, 10)[6], "у");
    const std::vector<ScreenPiece> wide = {Letter("中", 2), Letter("文", 2)};
    ScreenPlaceCursor(screen, 3, 8);
    ScreenPrintLine(screen, wide);  // 4 cells, 3 left
    EXPECT_EQ(RowCells(screen, 3, 10), Cells(10, ""));
    EXPECT_EQ(RowCells(screen, 4, 4), (Cells{"中", "|", "文", "|"}));
    EXPECT_EQ(PiecesCells({Plain("ab\t"), Letter("中", 2), Letter("\u0301", 0)}), 5);
}

TEST(ScreenLetters, ScrollingKeepsAWideLetterWhole) {
    Screen screen = StartScreen(6, 3, 2, 1);
    ScreenPrintLine(screen, std::vector<ScreenPiece>{Plain("a"), Letter("中", 2)});
    EXPECT_EQ(RowCells(screen, 1, 4), (Cells{"a", "中", "|", ""})) << "the line end on row 2 scrolled it up";
}

// The blank of the other half goes to the terminal before the new cell, so
// that the terminal's own blanking of it comes first and is drawn over.
TEST(ScreenLetters, TheOtherHalfIsBlankedBeforeTheNewCellIsDrawn) {
    Console console = TestConsole(true, 10, 5, 1);
    ScreenPrintLine(console.screen, std::vector<ScreenPiece>{Letter("中", 2)});
    RenderChanges(console);
    console.output.clear();
    ScreenPlaceCursor(console.screen, 1, 2);
    ScreenPrintLine(console.screen, "x");
    RenderChanges(console);
    EXPECT_EQ(console.output, "\x1b[1;1H x\x1b[2;1H");
}

TEST(ScreenLetters, TheTerminalIsSentTheLettersAndFollowsTheirCells) {
    Console console = TestConsole(true, 10, 5, 1);
    console.output.clear();
    ScreenPrintLine(console.screen, std::vector<ScreenPiece>{Plain("\""), Letter("中", 2), Letter("\u0301", 0),
                                                              Letter("ł", 1), Plain("\xb0")});
    RenderChanges(console);
    EXPECT_EQ(console.output, "\x1b[1;1H\"中\x1b[1;2H中\u0301ł\u2591\x1b[2;1H")
        << "the mark redraws its cell; no move is needed after a wide letter";
}

TEST(ScreenLetters, TheWindowsConsoleIsCalledWithTheLettersInUtf16) {
    Screen screen = StartScreen(10, 5, 1, 1);
    screen.changes.clear();
    ScreenPrintLine(screen, std::vector<ScreenPiece>{Letter("у", 1), Letter("中", 2), Plain("x"),
                                                      Letter("\U00020000", 2), Plain("\x01")});
    TerminalView shown{true, 0, 0};
    const std::vector<ConsoleCall> calls = ConsoleCallsForChanges(screen, ConsoleOrigin{2, 3}, shown);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, ConsoleCallKind::WriteCells);
    EXPECT_EQ(calls[0].text, u"у中x\U00020000\u263A") << "one call for cells that follow each other";
    EXPECT_EQ(calls[0].x, 2);
    EXPECT_EQ(calls[0].y, 3);
    EXPECT_EQ(calls[1].kind, ConsoleCallKind::PlaceCursor);
}

TEST(Utf8, MultiByteCharacters) {
    const struct {
        const char* bytes;
        char32_t point;
        std::size_t size;
    } cases[] = {
        {"\xd1\x83", U'у', 2},           {"\xc5\x82", U'ł', 2},
        {"\xe4\xb8\xad", U'中', 3},      {"\xf0\xa0\x80\x80", U'\U00020000', 4},
        {"\xcc\x81", U'\u0301', 2},      {"\xc2\x85", U'\u0085', 2},
        {"\xf4\x8f\xbf\xbf", U'\U0010FFFF', 4},
        {"a", 0, 0},                     // a single byte is the console's own
        {"\xff", 0, 0},                  {"\xc3", 0, 0},  // cut short
        {"\xc3(", 0, 0},                 {"\xc0\xaf", 0, 0},  // overlong
        {"\xe0\x80\xaf", 0, 0},          {"\xed\xa0\x80", 0, 0},  // overlong; a surrogate
        {"\xf4\x90\x80\x80", 0, 0},      {"\x80", 0, 0},  // past U+10FFFF; a lone continuation
        {"\xcc\xc3\xa9", 0, 0},          {"\xe4\xb8\xe4\xb8\xad", 0, 0},  // cut short by the next letter's lead
    };
    for (const auto& c : cases) {
        const Utf8Character found = MultiByteCharacterAt(c.bytes);
        EXPECT_EQ(found.size, c.size) << c.bytes;
        if (c.size != 0) {
            EXPECT_EQ(static_cast<std::uint32_t>(found.point), static_cast<std::uint32_t>(c.point)) << c.bytes;
        }
    }
    EXPECT_EQ(Utf16Of("a\xd1\x83\xf0\xa0\x80\x80\xff"), u"aу\U00020000\uFFFD");
}

TEST(UnicodeCells, WideCombiningControlsAndTheRest) {
    const struct {
        char32_t point;
        int cells;
    } cases[] = {
        {U'A', 1},       {U'у', 1},       {U'ł', 1},        {U'\u00E9', 1},   {U'\u00AD', 1},  // soft hyphen
        {U'中', 2},      {U'\u3000', 2},  {U'\uFF01', 2},   {U'\uAC00', 2},   {U'\U00020000', 2},
        {U'\U0001F600', 2}, {U'\u3401', 2},
        {U'\u0301', 0},  {U'\u20DD', 0},  {U'\u200B', 0},   {U'\u202E', 0},   {U'\uFEFF', 0},
        {U'\u1160', 0},  {U'\U000E0100', 0},
        {U'\u001B', -1}, {U'\u007F', -1}, {U'\u0085', -1},  {U'\u009B', -1},  {U'\u2028', -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnicodeCells(c.point), c.cells) << std::hex << static_cast<std::uint32_t>(c.point);
    }
}

}  // namespace
}  // namespace orvant
