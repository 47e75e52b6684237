// The four console operations through which the program shows all its text
// and reads its one key.
//
// On a terminal the screen model decides every effect and the terminal is
// drawn from it. When standard output is redirected the text goes out as
// plain CR LF lines instead, and the model's cursor no longer follows it;
// when standard input is redirected each of its bytes is one key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"
#include "console/terminal_render.h"

namespace orvant {

// Where the console's text goes and how, decided once where the console
// starts (StartConsole, StartPlainOutput; UseTerminal or UseGlyphLines on a
// terminal).
enum class OutputMode {
    Lines,       // redirected: plain CR LF lines, the model's cursor not following them
    Bytes,       // the listing for scripts: bytes as they are (StartPlainOutput)
    GlyphLines,  // a terminal with no room for the screen model's window, or another
                 // job's: lines of glyphs, every byte but CR and LF as its glyph
    Screen,      // a terminal, drawn from the screen model
};

// Where the keys come from, decided where the console starts; a terminal's
// keys are taken later by a run started in the background, and end when the
// terminal hangs up.
enum class KeyMode {
    Redirected,  // standard input redirected: each of its bytes is one key (inputFd)
    Terminal,    // the terminal's keys (keyFd), taken
    Deferred,    // the terminal's, in the background: taken only when a question asks for one
    Ended,       // the terminal's, which hung up: no key will come
};

struct Console {
    OutputMode outputMode = OutputMode::Lines;
    KeyMode keyMode = KeyMode::Redirected;
    Screen screen = StartScreen(80, 25, 1, 1);
    TerminalView terminal;   // what the terminal shows of the screen, when output is one
    std::string output;      // bytes not yet handed to standard output
    int outputFd = -1;       // -1 keeps everything in `output`, for tests
    int inputFd = -1;        // redirected input: one byte a key
    int keyFd = -1;          // the terminal keys come from, when input is one
    std::string typedAhead;  // terminal bytes not yet taken as keys, oldest first
    bool outputFailed = false;  // a write of the output failed: nothing more goes out
    std::vector<std::string> causes;  // why the run failed, or what a rename left for the user
                                      // to know, a line each, for standard error
};

struct Key {
    std::string bytes;         // empty: no key waits; one byte, or 0 and a scan code
    bool inputEnded = false;   // redirected input has run out
};

// Sets the console up for an xterm-compatible terminal (drawn by
// terminal_render.h) of width x height whose cursor stands on the given
// cell. Where the screen holds a window, the screen model starts there and
// the terminal's start sequence is queued; else output goes out as lines of
// glyphs, and the result is false.
bool UseTerminal(Console& console, int width, int height, int row, int column, bool utf8);

// Sets the console up for a terminal that is not to be drawn on as a screen:
// the text goes out as lines of glyphs, as on a screen of one row.
void UseGlyphLines(Console& console, bool utf8);

void PrintLine(Console& console, std::string_view text);
int CursorRow(const Console& console);

// A line that shows the PWAD's name: its text, and where the name's bytes
// stand in it. Where the terminal takes UTF-8 (the locale says so on POSIX;
// the Windows console always), the name's bytes that form valid UTF-8 of a
// printable character are shown as that character, in the terminal's own
// letters, taking the cells it takes there; every other byte of the line,
// and of the name, is shown as its DOS glyph as in any line. None of the
// name's bytes acts, whatever the terminal: a control byte of it (a line
// end, a form feed) is its glyph too. A line redirected is the same bytes as
// any other.
struct NamingLine {
    std::string text;
    std::size_t nameAt = 0;
    std::size_t nameSize = 0;  // 0: the line shows no name
};

// The one way to make a line that names the PWAD: before + nameWad + after,
// nameWad as the command words hold it (name.wad). Every line that shows the
// file's name is made by it and printed by PrintLine or PrintQuestionLine.
NamingLine LineNamingPwad(std::string_view before, std::string_view nameWad, std::string_view after);

void PrintLine(Console& console, const NamingLine& line);

// The cells the line takes on the console's screen: one for each byte, the
// name's letters their own (two for a wide letter, none for a combining
// mark).
int LineCells(const Console& console, const NamingLine& line);

// The line in pieces for the screen model: the name's letters where letters
// is true, else every byte as bytes.
std::vector<ScreenPiece> ScreenPieces(const NamingLine& line, bool letters);

// Goes to the error trap, the cursor unchanged, for a place off the screen.
void PlaceCursor(Console& console, std::optional<int> row, std::optional<int> column);

// On a terminal, returns at once (but for a few milliseconds that tell a lone
// Esc from the start of a key's sequence). On redirected input, blocks for
// the next byte.
Key PollKey(Console& console);

// PollKey until a key comes or the input ends, sleeping while no key waits.
// A hang-up of the terminal ends the input, as the end of a redirected one
// does. Started in the background, it first waits to be in the foreground
// and takes the keys then.
Key WaitForKey(Console& console);

// For a console window that closes when the program ends: one more line,
// "Press any key to close this window.", then a wait for a key pressed after
// it (keys typed before it are dropped). Ends early when the input does.
void WaitForKeyToClose(Console& console);

// Hands the output waiting to standard output; a refused write marks the
// console's output failed, with its cause, and nothing more is written.
void FlushOutput(Console& console);

// FlushOutput, then FailForOutput (base/trapped_failure.h) when any output so far could not be
// written: what comes next (a key taken, the PWAD written) must not happen
// unseen.
void DeliverOutput(Console& console);

// Bytes for standard output as they are, no line end added, delivered (as
// by DeliverOutput) once enough have gathered: output of any length is never
// held whole.
void AppendOutput(Console& console, std::string_view bytes);

// A line of a question: printed as by PrintLine, and also shown on the
// terminal the key comes from when standard output is not that terminal, so
// that the user sees what a key will answer.
void PrintQuestionLine(Console& console, std::string_view text);
void PrintQuestionLine(Console& console, const NamingLine& line);

// A line that says why the run waits (for a lock another program holds):
// on the screen when the run draws on a terminal, else on the terminal the
// keys come from, else on standard error; never among standard output's
// lines, which scripts read. Shown at once; the name in it is shown as
// PrintLine shows one.
void TellWhileWaiting(Console& console, const NamingLine& line);

// Whether a key can cut such a wait short: the keys come from a terminal
// that the run has taken (not a background run's) and that has not hung up.
bool KeysCanEndAWait(const Console& console);

// Reads in the keys already typed, to be kept as ever (handed back at the
// end), and returns the mark where keys typed from now on will begin.
std::size_t MarkKeysFromNow(Console& console);

// Sleeps for the milliseconds given, or until a key is typed after the mark;
// true when one is, the keys after the mark dropped: they were typed to end
// the wait, not for whoever reads the terminal next. Without keys that can
// end a wait (KeysCanEndAWait), sleeps the whole time.
bool KeyTypedAfter(Console& console, std::size_t mark, int milliseconds);

// Writes each cause to standard error as one line, "orvant: " and the cause,
// its control bytes shown as "?". Called once the console has been given
// back.
void ReportCauses(const Console& console);

// A line of text as a redirected PrintLine sends it, CR LF at its end, for a
// terminal too small for the screen: every byte but CR and LF as its glyph
// (UTF-8, or ASCII and "?"), so none acts as a control, and the name's CR
// and LF too; in UTF-8, the name's letters as themselves.
std::string GlyphLine(const NamingLine& line, bool utf8);

}  // namespace orvant
