// The screen model, the plain lines of redirected output, the glyph lines
// and the closing pause.
#include <gtest/gtest.h>

#include "base/trapped_failure.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::Bytes;
using testing::ShownRow;
using testing::TestConsole;

// Keys typed before the line (a second answer to the question, say) do not
// close the window unseen; with no keyboard behind the console, the wait ends.
TEST(CloseWindowPause, OneMoreLineAndTheKeysTypedBeforeItDropped) {
    Console console = TestConsole(true);
    console.keyMode = KeyMode::Terminal;
    console.typedAhead = "yy";
    PrintLine(console, "Changed to MAP01");
    WaitForKeyToClose(console);
    EXPECT_EQ(ShownRow(console, 1), "Changed to MAP01");
    EXPECT_EQ(ShownRow(console, 2), "Press any key to close this window.");
    EXPECT_EQ(console.typedAhead, "");
}

TEST(ScreenModel, ZeroByteIsAnEmptyCell) {
    Console console = TestConsole(true);
    PrintLine(console, std::string("Original level") + '\0' + "MAP01");
    EXPECT_EQ(ShownRow(console, 1), "Original level MAP01");
    // The 14 letters before it put the zero in column 15. The cell keeps the value 0, though
    // ShownRow shows it as a space.
    EXPECT_EQ(CellAt(console.screen, 1, 15), 0);
    EXPECT_EQ(console.screen.row, 2);
    EXPECT_EQ(console.screen.column, 1);
}

// After the 80th byte the cursor waits past the edge instead of wrapping at once. The line end
// then moves it from row 1 to row 2; an early wrap would leave it on row 3 with a blank row
// between.
TEST(ScreenModel, LineOfScreenWidthEndsOneRowDown) {
    Console console = TestConsole(true);
    PrintLine(console, std::string(80, 'x'));
    EXPECT_EQ(console.screen.row, 2);
    EXPECT_EQ(ShownRow(console, 2), "");
}

TEST(ScreenModel, TextTooLongForTheRowStartsOnTheNext) {
    Console console = TestConsole(true);
    PlaceCursor(console, 3, 77);
    PrintLine(console, "E1M1");  // fits exactly in 77 to 80
    EXPECT_EQ(ShownRow(console, 3), std::string(76, ' ') + "E1M1");
    PlaceCursor(console, 5, 77);
    // Five bytes from column 77 would need column 81, so the whole text moves to row 6 and row 5
    // stays blank.
    PrintLine(console, "MAP01");
    EXPECT_EQ(ShownRow(console, 5), "");
    EXPECT_EQ(ShownRow(console, 6), "MAP01");
    EXPECT_EQ(console.screen.row, 7);
}

TEST(ScreenModel, WrapsPastTheLastColumn) {
    Console console = TestConsole(true, 10, 5);
    // Twelve bytes exceed even a full row, so starting lower would not help: ten fill row 1 and
    // two run on into row 2.
    PrintLine(console, "0123456789AB");
    EXPECT_EQ(ShownRow(console, 1), "0123456789");
    EXPECT_EQ(ShownRow(console, 2), "AB");
    EXPECT_EQ(console.screen.row, 3);
}

TEST(ScreenModel, WindowScrollsAndBottomRowStays) {
    Console console = TestConsole(true, 20, 4);
    PlaceCursor(console, 4, 1);
    PrintLine(console, "bottom");  // row H is written, then scrolls the window
    PlaceCursor(console, 1, 1);
    // The window is rows 1 to 3. The line ends after "three" and "four" each scroll it by one,
    // which pushes out "one" and "two" and leaves row 3 blank for the next line.
    for (const char* line : {"one", "two", "three", "four"}) PrintLine(console, line);
    EXPECT_EQ(ShownRow(console, 1), "three");
    EXPECT_EQ(ShownRow(console, 2), "four");
    EXPECT_EQ(ShownRow(console, 3), "");
    EXPECT_EQ(ShownRow(console, 4), "bottom");
    EXPECT_EQ(console.screen.row, 3);
}

TEST(ScreenModel, StartOnTheBottomRowScrollsOnce) {
    Console console;
    console.outputMode = OutputMode::Screen;
    console.screen = StartScreen(80, 25, 25, 1);
    EXPECT_EQ(console.screen.row, 24);
    ASSERT_EQ(console.screen.changes.size(), 1u);
    EXPECT_EQ(console.screen.changes[0].kind, ChangeKind::ScrollWindow);
}

TEST(ScreenModel, ControlBytesAct) {
    Console console = TestConsole(true, 20, 8);
    // Tab stops are eight columns apart: from column 2 the tab blanks up to column 8, and b lands
    // in column 9.
    PrintLine(console, "a\tb");
    EXPECT_EQ(ShownRow(console, 1), "a       b");
    PrintLine(console, "12345678\tc");  // a tab on a tab stop still gives a blank
    EXPECT_EQ(ShownRow(console, 2), "12345678        c");
    PrintLine(console, "x\ny\rz");
    EXPECT_EQ(ShownRow(console, 3), "x");
    EXPECT_EQ(ShownRow(console, 4), "y");
    EXPECT_EQ(ShownRow(console, 5), "z");
    PrintLine(console, Bytes({'A', 11, 'B'}));  // home
    EXPECT_EQ(ShownRow(console, 1), "B       b");
    EXPECT_EQ(ShownRow(console, 6), "A");
    // Byte 29 steps left, 28 right, 30 up and 31 down, without erasing. From row 2, q replaces p
    // in column 1, r lands in column 3, s in column 4 of row 1, and t two rows lower in column 5.
    PrintLine(console, Bytes({'p', 29, 'q', 28, 'r', 30, 's', 31, 31, 't'}));
    EXPECT_EQ(ShownRow(console, 1), "B  s    b");
    EXPECT_EQ(ShownRow(console, 2), "q2r45678        c");
    EXPECT_EQ(ShownRow(console, 3), "x   t");
    EXPECT_EQ(console.screen.row, 4);
    PrintLine(console, Bytes({'k', 12, 'w'}));  // clears the window, then home
    EXPECT_EQ(ShownRow(console, 1), "w");
    for (int row = 2; row <= 7; ++row) EXPECT_EQ(ShownRow(console, row), "") << row;
}

// Each text starts in column 1, so no line end comes before it.
TEST(ScreenModel, CursorMovesStayInsideTheWindow) {
    Console console = TestConsole(true, 4, 6);
    PlaceCursor(console, 5, 1);
    PrintLine(console, Bytes({28, 28, 28, 28, 31, 'z'}));  // no further right or down at the window's end
    EXPECT_EQ(ShownRow(console, 4), "   z") << "the line end scrolled it up one row";
    PlaceCursor(console, 2, 1);
    // Three steps reach column 4 and the fourth reaches column 1 of row 3, where n is written.
    PrintLine(console, Bytes({28, 28, 28, 28, 'n'}));  // right runs on into the next row
    EXPECT_EQ(ShownRow(console, 3), "n");
    PlaceCursor(console, 1, 1);
    PrintLine(console, Bytes({30, 29, 'a'}));  // no further up or left in the top-left corner
    EXPECT_EQ(ShownRow(console, 1), "a");
    PlaceCursor(console, 3, 1);
    PrintLine(console, Bytes({29, 'e'}));  // left runs back into the previous row
    EXPECT_EQ(ShownRow(console, 2), "   e");
}

TEST(ScreenModel, TextLongerThanTheRowsRestStartsOnTheNextRow) {
    Console console = TestConsole(true, 10, 6);
    PlaceCursor(console, 2, 8);
    PrintLine(console, "abcd");
    EXPECT_EQ(ShownRow(console, 2), "");
    EXPECT_EQ(ShownRow(console, 3), "abcd");
    PlaceCursor(console, 4, 8);
    // Three bytes exactly fill columns 8 to 10, so the text stays on row 4.
    PrintLine(console, "abc");
    EXPECT_EQ(ShownRow(console, 4), "       abc");
    EXPECT_EQ(console.screen.row, 5);
}

TEST(ScreenModel, PlaceCursorChecksTheScreen) {
    Console console = TestConsole(true);
    EXPECT_NO_THROW(PlaceCursor(console, 25, 80));
    // An omitted coordinate keeps its present value, but 0 is out of range. A refused call leaves
    // the cursor where it was, here at row 25, column 80.
    EXPECT_THROW(PlaceCursor(console, 0, std::nullopt), TrappedFailure);
    EXPECT_THROW(PlaceCursor(console, 26, std::nullopt), TrappedFailure);
    EXPECT_THROW(PlaceCursor(console, std::nullopt, 81), TrappedFailure);
    EXPECT_THROW(PlaceCursor(console, std::nullopt, -1), TrappedFailure);
    EXPECT_EQ(console.screen.row, 25);
    EXPECT_EQ(console.screen.column, 80);
    PlaceCursor(console, 3, std::nullopt);
    EXPECT_EQ(console.screen.column, 80);
}

TEST(ScreenModel, CursorRowPastTheEdgeIsTheNextBytesRow) {
    Screen screen = StartScreen(10, 5, 1, 1);
    // Column 11 of 10 means that a wrap is pending. From row 1 the next byte goes to row 2; from
    // row 4, the window's last, the scroll keeps it on row 4.
    screen.column = 11;
    EXPECT_EQ(ScreenCursorRow(screen), 2);
    screen.row = 4;
    EXPECT_EQ(ScreenCursorRow(screen), 4);
}

TEST(RedirectedOutput, DropsZerosAndEndsLinesWithCrLf) {
    Console console = TestConsole(false);
    PrintLine(console, std::string("Original level") + '\0' + "MAP01");
    PrintLine(console, "");
    // A lone LF and a lone CR each become a full CR LF pair.
    PrintLine(console, "a\nb\rc");
    EXPECT_EQ(console.output, "Original levelMAP01\r\n\r\na\r\nb\r\nc\r\n");
    EXPECT_EQ(console.screen.row, 1) << "the screen cursor does not follow redirected output";
}

TEST(GlyphLines, EveryByteButCrAndLfIsAGlyph) {
    const std::string text = std::string("A\x1b" "c\x07\t") + '\0' + "\x9b\xff\r\n";
    EXPECT_EQ(GlyphLine(NamingLine{text}, true), "A\u2190c\u2022\u25CB \u00A2\u00A0\r\n\r\n\r\n");
    EXPECT_EQ(GlyphLine(NamingLine{text}, false), "A?c?? ??\r\n\r\n\r\n");
}

// A file name never drives the terminal: each of its control bytes (every
// one that acts in another line: beep, tab, line ends, home, clearing, the
// cursor moves) shows as its glyph, a cell each, on the screen and in lines
// of glyphs. Redirected, the line is the bytes it always was.
TEST(NamingLines, TheNamesControlBytesAreGlyphs) {
    const std::string name = Bytes({'A', 10, 'B', 12, 'C', 7, 9, 11, 13, 28, 29, 30, 31, 27, 127}) + ".WAD";
    const NamingLine line = LineNamingPwad("PWAD \"", name, "\" contains level(s):");
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "ASCII");
        Console console = TestConsole(true, 80, 25, 3);
        console.terminal.utf8 = utf8;
        PrintLine(console, "above");
        PrintLine(console, line);
        EXPECT_EQ(ShownRow(console, 3), "above") << "nothing cleared";
        EXPECT_EQ(ShownRow(console, 4), "PWAD \"" + name + "\" contains level(s):");
        EXPECT_EQ(console.screen.row, 5);
        EXPECT_EQ(console.screen.column, 1);
        EXPECT_EQ(LineCells(console, line), static_cast<int>(line.text.size()));
        Console drawn = TestConsole(true);
        drawn.terminal.utf8 = utf8;
        ScreenPrintLine(drawn.screen, ScreenPieces(line, utf8));
        RenderChanges(drawn);
        EXPECT_NE(drawn.output.find(utf8 ? "\"A\u25D9B\u2640C\u2022\u25CB" : "\"A?B?C??"), std::string::npos)
            << "the terminal is sent the glyphs";
    }
    EXPECT_EQ(GlyphLine(LineNamingPwad("\"", "A\nB\rC\x0c", "\"\n"), true), "\"A\u25D9B\u266AC\u2640\"\r\n\r\n");
    EXPECT_EQ(GlyphLine(LineNamingPwad("\"", "A\nB\rC\x0c", "\"\n"), false), "\"A?B?C?\"\r\n\r\n");
    Console redirected = TestConsole(false);
    PrintLine(redirected, LineNamingPwad("\"", "A\nB\x0c", "\""));
    EXPECT_EQ(redirected.output, "\"A\r\nB\x0c\"\r\n");
}

// The bottom row lies outside the window, so a height of 2 is the least that leaves a row to
// scroll; width does not matter.
TEST(ScreenModel, HoldsAWindowOnEverySizeButOneRow) {
    const struct {
        int width;
        int height;
        bool holds;
    } cases[] = {{1, 1, false}, {80, 1, false}, {1, 2, true}, {80, 2, true}, {3, 80, true}, {25, 10, true}};
    for (const auto& c : cases) EXPECT_EQ(ScreenHoldsWindow(c.width, c.height), c.holds) << c.width << "x" << c.height;
}

TEST(ScreenModel, WindowOfOneRow) {
    for (const int startRow : {1, 2}) {
        Console console = TestConsole(true, 80, 2, startRow);
        EXPECT_EQ(console.screen.row, 1) << "a start on row 2 scrolls once";
        PrintLine(console, "first");
        EXPECT_EQ(ShownRow(console, 1), "") << "the line end scrolled the window";
        EXPECT_EQ(CursorRow(console), 1);
        PrintLine(console, "\x1f\x1e\x0b" "x");  // down, up, home stay in the window
        EXPECT_EQ(console.screen.row, 1);
        EXPECT_TRUE(ScreenPlaceCursor(console.screen, 2, 80));
        PrintLine(console, "y");  // on row 2; the line end from there scrolls the window
        EXPECT_EQ(ShownRow(console, 2), std::string(79, ' ') + "y");
        EXPECT_EQ(ShownRow(console, 1), "");
        EXPECT_EQ(console.screen.row, 1);
    }
}

TEST(ScreenModel, OneColumn) {
    Console console = TestConsole(true, 1, 10, 1);
    // Each byte fills a whole row, so the next one wraps: a, b, the tab's blank and c take rows 1
    // to 4, and the line end leads to row 5.
    PrintLine(console, "ab\tc");
    EXPECT_EQ(ShownRow(console, 1), "a");
    EXPECT_EQ(ShownRow(console, 2), "b");
    EXPECT_EQ(ShownRow(console, 3), "") << "the tab is one blank";
    EXPECT_EQ(ShownRow(console, 4), "c");
    EXPECT_EQ(console.screen.row, 5);
}

}  // namespace
}  // namespace orvant
