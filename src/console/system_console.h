// Everything the console needs from the system: the standard descriptors, the
// terminal's modes and size, its cursor query, keys, signals, and how the
// screen is shown and the keys are read. This is the one list of what each
// system supplies: posix_console.cpp for POSIX terminals, windows_console.cpp
// for the Win32 console, each defining exactly these functions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/trapped_failure.h"
#include "console/key_decoder.h"

namespace orvant {

struct Console;
struct NamingLine;

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for
// reading, 1 and 2 for writing), so that no file opened later can take one of
// their numbers and receive the program's output. Called first thing, before
// anything is opened; false when /dev/null cannot be opened.
bool OpenClosedStandardDescriptors();

// A word of the command line, as the system handed it over, as the text the
// program reads and shows: POSIX, its bytes as they came; Windows, its
// UTF-16 as UTF-8 (a lone surrogate as U+FFFD).
std::string ArgumentText(const std::filesystem::path::string_type& word);

// Decides once whether standard output and input are terminals and, where
// one is, takes the terminal over: keys unechoed and one at a time, Ctrl+C
// and Ctrl+Z as keys, and on the screen a hidden cursor and a scrolling
// window that starts where the cursor stands. The terminal's state is saved
// first and given back by FinishConsole, or by a handler on any signal that
// would end the process. A stop signal from outside (SIGTSTP, SIGTTIN,
// SIGTTOU) gives it back too before the process stops, and SIGCONT takes it
// again.
void StartConsole(Console& console);
void FinishConsole(Console& console);

// For a run that never draws on the screen nor reads a key (the listing for
// scripts): standard output taken as it is, its bytes written as they are;
// nothing of the terminal is changed or asked, and nothing needs giving
// back. A closed pipe fails the write, as with StartConsole. Windows: to a
// console, the bytes are shown as the UTF-8 they are.
void StartPlainOutput(Console& console);

// Hands console.output to its descriptor with WriteAll and returns its
// error. On a terminal, a stop from outside waits until it is written; taking
// the terminal again after the stop puts the cursor back where this output
// left it.
[[nodiscard]] SystemError WriteConsoleOutput(const Console& console);

// Writes every byte, retrying short writes; returns the system's error of a
// refused write (a closed pipe, a full disk), 0 when all went out.
[[nodiscard]] SystemError WriteAll(int fd, std::string_view bytes);

// Shows one line of text on the terminal the keys come from (POSIX: the
// terminal standard input is, else /dev/tty; Windows: CONOUT$), every byte
// but CR and LF as its glyph, so that none acts as a control, and the name
// in its letters (GlyphLine, text_console.h); on POSIX the name's own CR and
// LF are glyphs too (a Windows file name holds no control byte). Returns the
// system's error when it cannot.
[[nodiscard]] SystemError ShowOnKeyTerminal(const Console& console, const NamingLine& line);

// The cells a character of the terminal's own letters takes there, -1 for
// one it does not print: POSIX, the C library's wcwidth in the locale set at
// start (asked only where that locale takes UTF-8); Windows, UnicodeCells
// (unicode_letters.h).
int LetterCells(char32_t point);

// Writes one line to standard error, with the system's line end; on a
// Windows console as UTF-16. Errors are dropped: there is nowhere left to
// tell them.
void WriteErrorLine(std::string_view line);

// The next byte of fd, or -1 at the end of the input or on an error. Reads
// exactly one byte, so nothing meant for a later reader is swallowed.
int ReadOneByte(int fd);

// Moves the bytes the terminal has for us, without waiting, to the end of
// console.typedAhead; false when none came. A terminal that hung up sets
// console.keyMode to KeyMode::Ended.
bool ReadWaitingKeys(Console& console);

// Shows the screen changes logged since the last call, then the cursor where
// the model has it. POSIX: the terminal's sequences appended to
// console.output (RenderChanges, terminal_render.h). Windows: the console
// calls made at once (ConsoleCallsForChanges, console_calls.h).
void ShowScreenChanges(Console& console);

// The first key of the keys typed ahead (console.typedAhead, not empty), as
// the system's key terminal sends them. POSIX: a terminal's bytes and
// sequences (DecodeTerminalKey). Windows: keys in DOS form already
// (DecodeDosKey).
DecodedKey DecodeTypedKey(std::string_view pending, bool moreMayCome);

enum class TerminalWait { KeyWaiting, TimedOut, Gone };

// Sleeps until the terminal has a byte for us, the time (-1: no limit) runs
// out, or the terminal hangs up.
TerminalWait WaitForTerminalInput(const Console& console, int milliseconds);

// Sleeps for the milliseconds given.
void Pause(int milliseconds);

// For a run started in the background: stops as any background reader of
// the terminal is stopped until it is in the foreground, then takes the keys
// (unechoed, one at a time). False when the terminal cannot be had (no shell
// left to bring the run to the foreground). True at once for a run that
// took its keys at start.
bool TakeKeysInForeground(Console& console);

}  // namespace orvant
