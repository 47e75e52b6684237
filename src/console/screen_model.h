// The text screen as the program sees it: W x H cells, a cursor, and a window
// of rows 1 to H - 1 that scrolls while row H stays put.
//
// Every effect on the screen is decided here, with no terminal attached, and
// logged as a list of changes that the terminal renderer then replays.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvant {

enum class ChangeKind : std::uint8_t {
    Glyph,        // the byte's glyph was put at (row, column)
    ScrollWindow, // rows 1 to H - 1 moved up one row, a blank row entered at H - 1
    ClearWindow,  // rows 1 to H - 1 were blanked
    Beep,
};

struct ScreenChange {
    ChangeKind kind;
    int row = 0;
    int column = 0;
    unsigned char byte = 0;
};

struct Screen {
    int width = 80;
    int height = 25;
    int row = 1;     // 1-based; the cursor
    int column = 1;  // 1-based; width + 1 once a byte has landed in the last column
    std::vector<unsigned char> cells;  // row-major; 0 is an empty cell
    std::vector<ScreenChange> changes; // since the renderer last took them
};

// The most cells the model keeps, a byte each: far more than any real
// screen shows, and little memory whatever size a terminal claims.
inline constexpr long long MaxScreenCells = 4LL << 20;

// Whether a screen of this size has a window: at least one row above the
// bottom row, and a column; and whether the model can keep it.
bool ScreenHoldsWindow(int width, int height);

// A blank screen of the given size with the cursor where the program starts:
// on the given cell, or on row H - 1 after one scroll when it stands on row H.
Screen StartScreen(int width, int height, int row, int column);

unsigned char CellAt(const Screen& screen, int row, int column);
std::string_view RowText(const Screen& screen, int row);  // raw cells, 0 for empty

void ScreenPrintLine(Screen& screen, std::string_view text);
int ScreenCursorRow(const Screen& screen);

// False, with the cursor unchanged, when a coordinate lies off the screen.
bool ScreenPlaceCursor(Screen& screen, std::optional<int> row, std::optional<int> column);

}  // namespace orvant
