// Everything the console needs from the system: the standard descriptors, the
// terminal's modes and size, its cursor query, keys, and signals. Each system
// implements these declarations in a file of its own: posix_console.cpp for
// POSIX terminals, windows_console.cpp for the Win32 console.
#pragma once

#include <string_view>

namespace orvant {

struct Console;

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (0 for
// reading, 1 and 2 for writing), so that no file opened later can take one of
// their numbers and receive the program's output. Called first thing, before
// anything is opened; false when /dev/null cannot be opened.
bool OpenClosedStandardDescriptors();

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

// Hands console.output to its descriptor with WriteAll. On a terminal, a stop
// from outside waits until it is written; taking the terminal again after the
// stop puts the cursor back where this output left it.
void WriteConsoleOutput(const Console& console);

// Writes every byte, retrying short writes; a refused write is dropped, since
// output to a closed pipe or a full disk must not stop the run.
void WriteAll(int fd, std::string_view bytes);

// The next byte of fd, or -1 at the end of the input or on an error. Reads
// exactly one byte, so nothing meant for a later reader is swallowed.
int ReadOneByte(int fd);

// Moves the bytes the terminal has for us, without waiting, to the end of
// console.typedAhead; false when none came. A terminal that hung up sets
// console.keysEnded.
bool ReadWaitingKeys(Console& console);

enum class TerminalWait { KeyWaiting, TimedOut, Gone };

// Sleeps until the terminal has a byte for us, the time (-1: no limit) runs
// out, or the terminal hangs up.
TerminalWait WaitForTerminalInput(const Console& console, int milliseconds);

// For a run started in the background: stops as any background reader of
// the terminal is stopped until it is in the foreground, then takes the keys
// (unechoed, one at a time). False when the terminal cannot be had (no shell
// left to bring the run to the foreground). True at once for a run that
// took its keys at start.
bool TakeKeysInForeground(Console& console);

}  // namespace orvant
