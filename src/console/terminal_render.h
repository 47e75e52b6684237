// Draws the screen model on an xterm-compatible terminal: what the POSIX
// console shows the screen with (ShowScreenChanges, system_console.h). The
// Windows console shows it with console calls instead (console_calls.h).
#pragma once

#include <string>

namespace orvant {

struct Console;

// Where the terminal's own cursor stands, as far as what was sent tells.
struct TerminalView {
    bool utf8 = true;  // glyphs as UTF-8; else ASCII and "?"
    int row = 0;       // 0: not known, so the next move is sent in full
    int column = 0;
};

// Sent once when the program takes the terminal: the cursor hidden, no
// automatic wrap (the model does its own), rows 1 to height - 1 scrolling
// (but for a window of one row, which the renderer blanks instead).
std::string TerminalStartSequence(int height);

// Gives the terminal back its full-screen scrolling, wrap and a visible
// cursor, leaving the cursor where it stands. Safe to send more than once.
std::string_view TerminalRestoreSequence();

// Appends to console.output what the terminal needs to show the screen
// changes logged since the last call, then the cursor's move to where the
// model has it.
void RenderChanges(Console& console);

}  // namespace orvant
