// The decisions of the Win32 console's file (windows_console.cpp) as plain
// records, portable and built and tested on every system: the DOS key a
// console key event gives, the console calls that show the screen model's
// changes, and whether the console waits for a key before it closes. The
// Windows console file only makes the calls.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"
#include "console/terminal_render.h"

namespace orvant {

// The fields of a KEY_EVENT_RECORD that decide the key.
struct ConsoleKeyEvent {
    bool keyDown = true;
    std::uint16_t repeatCount = 1;
    std::uint16_t virtualKey = 0;
    std::uint16_t scanCode = 0;
    char16_t character = 0;
    std::uint32_t controlKeys = 0;  // dwControlKeyState
};

// The bits of dwControlKeyState that matter here.
inline constexpr std::uint32_t RightAltPressed = 0x0001;
inline constexpr std::uint32_t LeftAltPressed = 0x0002;
inline constexpr std::uint32_t RightCtrlPressed = 0x0004;
inline constexpr std::uint32_t LeftCtrlPressed = 0x0008;

// The keys an event gives, in DOS form and oldest first: one byte for a key
// with a character (in code page 437), 0 and the DOS scan code for the
// function, cursor and editing keys and Alt with a letter or digit. Key-up
// events, keys without either, and characters outside code page 437 give
// nothing.
std::string DosKeysForEvent(const ConsoleKeyEvent& event);

// The event that stands for Ctrl+C, for a CTRL_C_EVENT that arrives instead
// of the key.
ConsoleKeyEvent CtrlCKeyEvent();

// The key events that type the DOS keys given, a key-down and a key-up event
// for each, oldest first: DosKeysForEvent gives the same keys back from
// them. For the keys read that no question took, handed back to the
// console's input for the next program.
std::vector<ConsoleKeyEvent> KeyEventsForDosKeys(std::string_view keys);

// The keys held down, by virtual-key code, as the key events tell: a key held
// down repeats its key-down event until its key-up event, and those repeats
// belong to the press that began before them.
struct HeldKeys {
    std::bitset<256> down;
};

// Notes the event in held; true for the key-down event that begins a press.
bool BeginsAPress(HeldKeys& held, const ConsoleKeyEvent& event);

enum class ConsoleCallKind : std::uint8_t {
    WriteCells,    // WriteConsoleOutputCharacterW of text at (x, y)
    ScrollWindow,  // ScrollConsoleScreenBufferW: rows y + 1 .. y + height - 1 up to row y
    Beep,          // the console's own beep
    PlaceCursor,   // SetConsoleCursorPosition to (x, y)
};

// Coordinates are the console buffer's, 0-based.
struct ConsoleCall {
    ConsoleCallKind kind;
    int x = 0;
    int y = 0;
    int width = 0;   // ScrollWindow: the window's columns
    int height = 0;  // ScrollWindow: the window's rows, H - 1
    std::u16string text;
};

// Where row 1, column 1 of the screen lies in the console's buffer: the
// visible window's top-left cell.
struct ConsoleOrigin {
    int left = 0;
    int top = 0;
};

// The calls that show the changes logged since the last call, then the
// cursor's move to where the model has it when the console's cursor is not
// there already (cursorShown tracks it; 0 is not known). Takes the changes
// out of the log.
std::vector<ConsoleCall> ConsoleCallsForChanges(Screen& screen, ConsoleOrigin origin, TerminalView& cursorShown);

// What the end of a run knows about the console it ran in.
struct ConsoleCompany {
    int processesOnConsole = 0;  // GetConsoleProcessList's count; 0 without a console
    bool outputIsConsole = false;
    bool inputIsConsole = false;  // and its keys taken one at a time
    bool underWine = false;           // ntdll.dll exports wine_get_version
    bool wineWindowOnDesktop = false; // under wine: the console's window is the desktop's, not message-only
};

// Whether the run ends with "Press any key to close this window." and waits
// for a key. Only a console made for this process alone (Explorer makes one
// for a double-click or a PWAD dropped on the program) closes with the last
// line, so only there, and only when the line and the key can pass through
// it. Under wine a program started from a Unix terminal is alone in a
// console of its own all the same, yet the terminal outlives the run: there
// the console's window is a message-only window (measured: in tmux, and
// a window of the desktop for wine's own console window, as `wine start`
// makes it). That is so from the window's making, unlike its showing, which
// wine's console process does a moment later and may not have done yet when
// a short run ends on a busy machine. Windows itself is not asked: a console
// that Windows Terminal shows has a hidden window too.
bool PausesBeforeClosing(const ConsoleCompany& company);

}  // namespace orvant
