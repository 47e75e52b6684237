/*
 * Applies printed bytes to a Screen the caller holds, updating its cells and cursor and logging
 * visible effects in order. ScreenPrintLine feeds each byte to ActOnByte, which runs a control
 * action or draws a glyph; LineEnd chooses between stepping down and scrolling. Cursor moves are
 * not logged, so whoever replays the changes must take the final position from row and column. The
 * indexing relies on cells having the size StartScreen gives them.
 */
#include "console/screen_model.h"

#include <algorithm>
#include <cstddef>

namespace orvant {
namespace {

constexpr unsigned char Bell = 7;
constexpr unsigned char Tab = 9;
constexpr unsigned char LineFeed = 10;
constexpr unsigned char VerticalTab = 11;  // home
constexpr unsigned char FormFeed = 12;     // clear the window, home
constexpr unsigned char CarriageReturn = 13;
constexpr unsigned char CursorRight = 28;
constexpr unsigned char CursorLeft = 29;
constexpr unsigned char CursorUp = 30;
constexpr unsigned char CursorDown = 31;
constexpr unsigned char Blank = 32;
constexpr int TabWidth = 8;

int WindowBottom(const Screen& s) { return s.height - 1; }

// Unchecked: for width 80, row 2, column 3 gives 80 + 2 = 82, but column 81 of row 1 gives 80, the
// first cell of row 2.
std::size_t CellIndex(const Screen& s, int row, int column) {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(s.width) +
           static_cast<std::size_t>(column - 1);
}

void ScrollWindow(Screen& s) {
    const auto rowBytes = static_cast<std::ptrdiff_t>(s.width);
    // First cell of row H - 1: for 80 x 25, offset 23 * 80 = 1840. The copy below overlaps itself,
    // which std::copy allows because the destination starts before the source.
    const auto bottom = s.cells.begin() + (WindowBottom(s) - 1) * rowBytes;
    std::copy(s.cells.begin() + rowBytes, bottom + rowBytes, s.cells.begin());
    std::fill(bottom, bottom + rowBytes, 0);
    s.changes.push_back({ChangeKind::ScrollWindow});
}

void ClearWindow(Screen& s) {
    std::fill_n(s.cells.begin(), static_cast<std::ptrdiff_t>(s.width) * WindowBottom(s), 0);
    s.changes.push_back({ChangeKind::ClearWindow});
}

// To column 1 of the next row; from the window's bottom row or row H, the
// window scrolls instead and the cursor goes to the bottom row's column 1.
void LineEnd(Screen& s) {
    if (s.row >= WindowBottom(s)) {
        ScrollWindow(s);
        s.row = WindowBottom(s);
    } else {
        ++s.row;
    }
    s.column = 1;
}

void PutGlyph(Screen& s, unsigned char byte) {
    // The wrap waits for the next glyph, so text that exactly fills a row is followed by one line
    // end, not two.
    if (s.column > s.width) LineEnd(s);
    s.cells[CellIndex(s, s.row, s.column)] = byte;
    s.changes.push_back({ChangeKind::Glyph, s.row, s.column, byte});
    ++s.column;
}

void PutTab(Screen& s) {
    do {
        PutGlyph(s, Blank);
    } while ((s.column - 1) % TabWidth != 0 && s.column <= s.width);
}

// The four cursor moves stay inside the window and never scroll; right and
// left run on into the next and the previous row.
void MoveRight(Screen& s) {
    if (s.column < s.width) {
        ++s.column;
    } else if (s.row < WindowBottom(s)) {
        ++s.row;
        s.column = 1;
    }
}

void MoveLeft(Screen& s) {
    if (s.column > 1) {
        s.column = std::min(s.column - 1, s.width);
    } else if (s.row > 1) {
        s.row = std::min(s.row - 1, WindowBottom(s));
        s.column = s.width;
    }
}

void MoveUp(Screen& s) {
    if (s.row > 1) s.row = std::min(s.row - 1, WindowBottom(s));
}

void MoveDown(Screen& s) {
    if (s.row < WindowBottom(s)) ++s.row;
}

void ActOnByte(Screen& s, unsigned char byte) {
    switch (byte) {
    case Bell: s.changes.push_back({ChangeKind::Beep}); break;
    case Tab: PutTab(s); break;
    case LineFeed:
    // Each byte ends a line by itself, so a CR LF pair moves down twice.
    case CarriageReturn: LineEnd(s); break;
    case VerticalTab: s.row = 1; s.column = 1; break;
    case FormFeed: ClearWindow(s); s.row = 1; s.column = 1; break;
    case CursorRight: MoveRight(s); break;
    case CursorLeft: MoveLeft(s); break;
    case CursorUp: MoveUp(s); break;
    case CursorDown: MoveDown(s); break;
    default: PutGlyph(s, byte); break;
    }
}

}  // namespace

bool ScreenHoldsWindow(int width, int height) {
    // Widened before multiplying, as the product of two ints could overflow.
    return width >= 1 && height >= 2 &&
           static_cast<long long>(width) * static_cast<long long>(height) <= MaxScreenCells;
}

Screen StartScreen(int width, int height, int row, int column) {
    Screen s;
    s.width = std::max(width, 1);
    s.height = std::max(height, 2);
    s.cells.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height), 0);
    s.row = std::clamp(row, 1, s.height);
    s.column = std::clamp(column, 1, s.width);
    if (s.row == s.height) {
        // Logged even though the model is still blank, so that the terminal's earlier text moves
        // up as well.
        ScrollWindow(s);
        s.row = WindowBottom(s);
    }
    return s;
}

unsigned char CellAt(const Screen& s, int row, int column) {
    return s.cells[CellIndex(s, row, column)];
}

// The view points into s.cells and is valid only while that storage is.
std::string_view RowText(const Screen& s, int row) {
    const auto* first = reinterpret_cast<const char*>(s.cells.data() + CellIndex(s, row, 1));
    return {first, static_cast<std::size_t>(s.width)};
}

void ScreenPrintLine(Screen& s, std::string_view text) {
    // At column 71 of 80, 10 columns are left: 10 bytes stay on the row, 11 start a new one.
    // Control bytes count too.
    const int columnsLeft = std::max(s.width - s.column + 1, 0);
    if (!text.empty() && s.column != 1 && static_cast<int>(text.size()) > columnsLeft) {
        LineEnd(s);
    }
    for (const char c : text) ActOnByte(s, static_cast<unsigned char>(c));
    LineEnd(s);
}

int ScreenCursorRow(const Screen& s) {
    if (s.column <= s.width) return s.row;
    // With a wrap pending, this is the row the next glyph would land on.
    return s.row >= WindowBottom(s) ? WindowBottom(s) : s.row + 1;
}

bool ScreenPlaceCursor(Screen& s, std::optional<int> row, std::optional<int> column) {
    if (row && (*row < 1 || *row > s.height)) return false;
    if (column && (*column < 1 || *column > s.width)) return false;
    s.row = row.value_or(s.row);
    s.column = column.value_or(s.column);
    return true;
}

}  // namespace orvant
