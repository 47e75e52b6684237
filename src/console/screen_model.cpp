// The screen model: every effect of the program's text on the cells, the
// cursor and the scrolling window, logged as changes for a renderer.
#include "console/screen_model.h"

#include <algorithm>
#include <cstddef>

#include "console/cp437_glyphs.h"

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

bool IsLetter(Cell cell) { return cell >= FirstLetter && cell != WideRightHalf; }

bool IsWideLetterAt(const Screen& s, int row, int column) {
    return IsLetter(s.cells[CellIndex(s, row, column)]) && column < s.width &&
           s.cells[CellIndex(s, row, column + 1)] == WideRightHalf;
}

void SetCell(Screen& s, int row, int column, Cell cell, int cells) {
    s.cells[CellIndex(s, row, column)] = cell;
    if (cells == 2) s.cells[CellIndex(s, row, column + 1)] = WideRightHalf;
    s.changes.push_back({ChangeKind::Glyph, row, column, cell, cells});
}

// A cell about to be written that is half of a wide letter leaves the other
// half blank, as a terminal does; the blank is logged first, so that the
// terminal's own blanking comes before the new cell.
void BreakWideLetter(Screen& s, int row, int column) {
    if (s.cells[CellIndex(s, row, column)] == WideRightHalf) {
        SetCell(s, row, column - 1, 0, 1);
    } else if (IsWideLetterAt(s, row, column)) {
        SetCell(s, row, column + 1, 0, 1);
    }
}

// A cell of one or two columns at the cursor, after a line end when it does
// not fit on the row.
void PutCell(Screen& s, Cell cell, int cells) {
    if (s.column + cells - 1 > s.width) LineEnd(s);
    for (int half = 0; half < cells; ++half) BreakWideLetter(s, s.row, s.column + half);
    SetCell(s, s.row, s.column, cell, cells);
    s.column += cells;
}

void PutGlyph(Screen& s, unsigned char byte) { PutCell(s, byte, 1); }

Cell LetterCell(Screen& s, const std::string& utf8) {
    const auto known = std::find(s.letters.begin(), s.letters.end(), utf8);
    if (known != s.letters.end()) return FirstLetter + static_cast<Cell>(known - s.letters.begin());
    s.letters.push_back(utf8);
    return FirstLetter + static_cast<Cell>(s.letters.size() - 1);
}

std::string CellUtf8(const Screen& s, Cell cell) {
    return IsLetter(cell) ? s.letters[cell - FirstLetter] : Cp437AsUtf8(static_cast<unsigned char>(cell));
}

// A combining mark joins the cell the cursor has just left, as on a
// terminal; in column 1 there is none, and it goes on a blank of its own.
void JoinMark(Screen& s, const std::string& mark) {
    if (s.column == 1) {
        PutCell(s, LetterCell(s, " " + mark), 1);
        return;
    }
    int column = s.column - 1;
    if (s.cells[CellIndex(s, s.row, column)] == WideRightHalf) --column;
    const int cells = IsWideLetterAt(s, s.row, column) ? 2 : 1;
    const std::string joined = CellUtf8(s, s.cells[CellIndex(s, s.row, column)]) + mark;
    SetCell(s, s.row, column, LetterCell(s, joined), cells);
}

void PutLetter(Screen& s, const ScreenPiece& letter) {
    if (letter.cells == 0) {
        JoinMark(s, letter.bytes);
    } else if (letter.cells > s.width) {
        // A screen of one column has no room for a wide letter: its bytes'
        // glyphs instead.
        for (const char c : letter.bytes) PutGlyph(s, static_cast<unsigned char>(c));
    } else {
        PutCell(s, LetterCell(s, letter.bytes), letter.cells);
    }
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

Cell CellAt(const Screen& s, int row, int column) { return s.cells[CellIndex(s, row, column)]; }

std::string CellText(const Screen& s, int row, int column) {
    const Cell cell = CellAt(s, row, column);
    if (cell == WideRightHalf) return {};
    if (IsLetter(cell)) return s.letters[cell - FirstLetter];
    return std::string(1, static_cast<char>(cell));
}

std::string RowText(const Screen& s, int row) {
    std::string text;
    for (int column = 1; column <= s.width; ++column) text += CellText(s, row, column);
    return text;
}

int PiecesCells(const std::vector<ScreenPiece>& pieces) {
    int cells = 0;
    for (const ScreenPiece& piece : pieces) {
        cells += piece.cells < 0 ? static_cast<int>(piece.bytes.size()) : piece.cells;
    }
    return cells;
}

void ScreenPrintLine(Screen& s, std::string_view text) { ScreenPrintLine(s, {ScreenPiece{std::string(text)}}); }

void ScreenPrintLine(Screen& s, const std::vector<ScreenPiece>& pieces) {
    const int columnsLeft = std::max(s.width - s.column + 1, 0);
    const bool empty = std::all_of(pieces.begin(), pieces.end(), [](const ScreenPiece& p) { return p.bytes.empty(); });
    if (!empty && s.column != 1 && PiecesCells(pieces) > columnsLeft) LineEnd(s);
    for (const ScreenPiece& piece : pieces) {
        if (piece.cells >= 0) {
            PutLetter(s, piece);
            continue;
        }
        for (const char c : piece.bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (piece.glyphs) {
                PutGlyph(s, byte);
            } else {
                ActOnByte(s, byte);
            }
        }
    }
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
