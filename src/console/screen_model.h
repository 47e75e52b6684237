// The text screen as the program sees it: W x H cells, a cursor, and a window
// of rows 1 to H - 1 that scrolls while row H stays put.
//
// Every effect on the screen is decided here, with no terminal attached, and
// logged as a list of changes that the terminal renderer then replays.
//
// A cell holds the DOS glyph of a byte, or a letter: a character of the
// terminal's own (the UTF-8 of a file name, where the terminal takes it),
// with any combining marks that followed it. As on a terminal, a wide letter
// takes two cells; one that does not fit in the last column goes to the
// next row, and writing over either half of it blanks the other half.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvant {

// What a cell holds: 0 to 255, the DOS glyph of that byte (0 is an empty
// cell); FirstLetter + n, letter n of Screen::letters; WideRightHalf, the
// right half of the wide letter in the cell to its left.
using Cell = std::uint32_t;
inline constexpr Cell FirstLetter = 0x100;
inline constexpr Cell WideRightHalf = 0xFFFFFFFF;

enum class ChangeKind : std::uint8_t {
    Glyph,        // the cell was put at (row, column), taking `cells` cells
    ScrollWindow, // rows 1 to H - 1 moved up one row, a blank row entered at H - 1
    ClearWindow,  // rows 1 to H - 1 were blanked
    Beep,
};

struct ScreenChange {
    ChangeKind kind;
    int row = 0;
    int column = 0;
    Cell cell = 0;
    int cells = 1;  // 2 for a wide letter
};

struct Screen {
    int width = 80;
    int height = 25;
    int row = 1;     // 1-based; the cursor
    int column = 1;  // 1-based; width + 1 once a byte has landed in the last column
    std::vector<Cell> cells;            // row-major
    std::vector<std::string> letters;   // the UTF-8 of each letter shown, each once
    std::vector<ScreenChange> changes;  // since the renderer last took them
};

// A piece of a line: bytes, each shown as its DOS glyph or acting as one of
// the console's controls; bytes that never act, each its glyph, a control
// too (a file name's); or one letter, its UTF-8, taking `cells` cells (0: a
// combining mark, which joins the cell before the cursor).
struct ScreenPiece {
    std::string bytes;
    int cells = -1;       // -1: bytes
    bool glyphs = false;  // bytes that never act
};

// The most cells the model keeps: far more than any real screen shows, and
// little memory whatever size a terminal claims.
inline constexpr long long MaxScreenCells = 4LL << 20;

// Whether a screen of this size has a window: at least one row above the
// bottom row, and a column; and whether the model can keep it.
bool ScreenHoldsWindow(int width, int height);

// A blank screen of the given size with the cursor where the program starts:
// on the given cell, or on row H - 1 after one scroll when it stands on row H.
Screen StartScreen(int width, int height, int row, int column);

Cell CellAt(const Screen& screen, int row, int column);

// What a cell shows as text: the byte of a DOS glyph (0 for an empty cell),
// a letter's UTF-8, nothing for the right half of a wide letter.
std::string CellText(const Screen& screen, int row, int column);
std::string RowText(const Screen& screen, int row);  // CellText of each column

// The cells a line of these pieces takes: a cell for each byte, a letter's own.
int PiecesCells(const std::vector<ScreenPiece>& pieces);

void ScreenPrintLine(Screen& screen, std::string_view text);
void ScreenPrintLine(Screen& screen, const std::vector<ScreenPiece>& pieces);
int ScreenCursorRow(const Screen& screen);

// False, with the cursor unchanged, when a coordinate lies off the screen.
bool ScreenPlaceCursor(Screen& screen, std::optional<int> row, std::optional<int> column);

}  // namespace orvant
