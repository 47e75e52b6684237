// Every control sequence the program ever sends to a terminal:
//
//   ESC [ ? 25 l / ESC [ ? 25 h   hide / show the cursor
//   ESC [ ? 7 l  / ESC [ ? 7 h    automatic wrap at the right edge off / on
//   ESC [ 1 ; n r                 rows 1 to n scroll (moves the cursor home)
//   ESC [ r                       the whole screen scrolls again
//   ESC 7 / ESC 8                 save / restore the cursor (around ESC [ r)
//   ESC [ row ; col H             put the cursor on a cell
//   ESC D                         index: down one row, scrolling the rows at the bottom
//   ESC [ 2 K                     blank the cursor's row
//   BEL (7)                       beep
//   ESC [ 6 n                     ask where the cursor is (sent at start)
//
// Nothing else reaches the terminal but glyphs: every byte from a file or the
// command line that is not one of the console's own actions is drawn as its
// glyph, so it can never start a sequence of the terminal's; a file name's
// bytes never act at all. The letters of a file name are printable
// characters, none a control.
#include "console/terminal_render.h"

#include <algorithm>
#include <string_view>

#include "console/cp437_glyphs.h"
#include "console/text_console.h"

namespace orvant {
namespace {

constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view WrapOff = "\x1b[?7l";
constexpr std::string_view Restore = "\x1b" "7" "\x1b[r" "\x1b" "8" "\x1b[?7h" "\x1b[?25h";
constexpr std::string_view Index = "\x1b" "D";
constexpr std::string_view BlankRow = "\x1b[2K";
constexpr char Bell = '\a';

void MoveTo(Console& console, int row, int column) {
    TerminalView& view = console.terminal;
    if (view.row == row && view.column == column) return;
    console.output += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    view.row = row;
    view.column = column;
}

// A letter goes as its UTF-8, which the model holds only where the terminal
// takes UTF-8.
void DrawGlyph(Console& console, const ScreenChange& change) {
    MoveTo(console, change.row, change.column);
    if (change.cell >= FirstLetter) {
        console.output += console.screen.letters[change.cell - FirstLetter];
    } else if (console.terminal.utf8) {
        console.output += Cp437AsUtf8(static_cast<unsigned char>(change.cell));
    } else {
        console.output += Cp437AsAscii(static_cast<unsigned char>(change.cell));
    }
    // Without automatic wrap the cursor stays put in the last column.
    console.terminal.column = std::min(change.column + change.cells, console.screen.width);
}

// Terminals keep no scrolling region of one row; a window of one row that
// scrolls up one row is that row blanked.
bool WindowIsOneRow(int height) { return height - 1 == 1; }

void ScrollWindow(Console& console) {
    MoveTo(console, console.screen.height - 1, 1);
    console.output += WindowIsOneRow(console.screen.height) ? BlankRow : Index;
}

void ClearWindow(Console& console) {
    for (int row = 1; row < console.screen.height; ++row) {
        MoveTo(console, row, 1);
        console.output += BlankRow;
    }
}

}  // namespace

std::string TerminalStartSequence(int height) {
    std::string start = std::string(HideCursor) + std::string(WrapOff);
    if (!WindowIsOneRow(height)) start += "\x1b[1;" + std::to_string(height - 1) + "r";
    return start;
}

std::string_view TerminalRestoreSequence() { return Restore; }

void RenderChanges(Console& console) {
    Screen& screen = console.screen;
    for (const ScreenChange& change : screen.changes) {
        switch (change.kind) {
        case ChangeKind::Glyph: DrawGlyph(console, change); break;
        case ChangeKind::ScrollWindow: ScrollWindow(console); break;
        case ChangeKind::ClearWindow: ClearWindow(console); break;
        case ChangeKind::Beep: console.output += Bell; break;
        }
    }
    screen.changes.clear();
    MoveTo(console, screen.row, std::min(screen.column, screen.width));
}

}  // namespace orvant
