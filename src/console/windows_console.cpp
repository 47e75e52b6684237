// The console on Windows, drawn through the Win32 console API and never
// through VT sequences, so that no byte of a file or the command line can act
// on the console. The calls it makes: GetConsoleMode / SetConsoleMode,
// GetConsoleScreenBufferInfo, GetConsoleCursorInfo / SetConsoleCursorInfo,
// WriteConsoleOutputCharacterW, ScrollConsoleScreenBufferW,
// SetConsoleCursorPosition, WriteConsoleW (the beep alone),
// ReadConsoleInputW, WriteConsoleInputW (Ctrl+C from the control handler,
// and the keys no question took, handed back at the end),
// GetConsoleProcessList (is the console this process's alone?),
// GetConsoleWindow (under wine: a window of wine's own, or a Unix terminal?).
// Redirected output and input go through WriteFile and ReadFile on the
// standard handles, never through the C runtime's text mode.
//
// It defines the declarations of system_console.h; what it decides is
// made portable and tested on every system in console_calls.h and
// key_decoder.h.
#include "console/system_console.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h names WriteConsoleOutputW so; the console interface has its own.
#undef WriteConsoleOutput

#include <algorithm>
#include <io.h>
#include <string>
#include <vector>

#include "console/console_calls.h"
#include "console/cp437_glyphs.h"
#include "console/screen_model.h"
#include "console/text_console.h"
#include "console/unicode_letters.h"

namespace orvant {
namespace {

constexpr int SmallestHeight = 2;  // a window of one row and the fixed bottom row
constexpr DWORD KeyModesOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                              0x0200 /* ENABLE_VIRTUAL_TERMINAL_INPUT */;

// What has to be given back, kept where the control handler and the crash
// filter can reach it.
struct SavedConsole {
    HANDLE input = nullptr;   // the console input whose mode was changed
    DWORD inputMode = 0;
    bool inputModeChanged = false;
    HANDLE output = nullptr;  // the screen buffer whose cursor was hidden
    CONSOLE_CURSOR_INFO cursor{};
    bool cursorHidden = false;
    COORD cursorPlace{};       // where the output left the cursor
    WORD attributes = 0;       // of the blank rows that scrolling brings in
    ConsoleOrigin origin;
    HeldKeys heldKeys;         // as the key events read so far tell
    bool pressesOnly = false;  // the closing wait: a key held since before its line is no key
};

SavedConsole saved;

INPUT_RECORD RecordOf(const ConsoleKeyEvent& event) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = event.keyDown ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = event.repeatCount;
    record.Event.KeyEvent.wVirtualKeyCode = event.virtualKey;
    record.Event.KeyEvent.wVirtualScanCode = event.scanCode;
    record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(event.character);
    record.Event.KeyEvent.dwControlKeyState = event.controlKeys;
    return record;
}

ConsoleKeyEvent EventOf(const KEY_EVENT_RECORD& key) {
    return {key.bKeyDown != 0, key.wRepeatCount, key.wVirtualKeyCode, key.wVirtualScanCode,
            static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState};
}

void GiveConsoleBack() {
    if (saved.cursorHidden) {
        SetConsoleCursorPosition(saved.output, saved.cursorPlace);
        SetConsoleCursorInfo(saved.output, &saved.cursor);
        saved.cursorHidden = false;
    }
    if (saved.inputModeChanged) {
        SetConsoleMode(saved.input, saved.inputMode);
        saved.inputModeChanged = false;
    }
}

// Ctrl+C is a key, Ctrl+Break is dropped; closing the window, logging off
// and shutting down end the process, with the console given back first.
BOOL WINAPI OnControlEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT: {
        if (saved.inputModeChanged) {
            // A whole press, down and up, so that C is not held from then on.
            ConsoleKeyEvent ctrlC = CtrlCKeyEvent();
            INPUT_RECORD records[2] = {RecordOf(ctrlC), {}};
            ctrlC.keyDown = false;
            records[1] = RecordOf(ctrlC);
            DWORD written = 0;
            WriteConsoleInputW(saved.input, records, 2, &written);
        }
        return TRUE;
    }
    case CTRL_BREAK_EVENT: return TRUE;
    default: GiveConsoleBack(); return FALSE;
    }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
    GiveConsoleBack();
    return EXCEPTION_CONTINUE_SEARCH;
}

// A standard handle that is missing or closed is replaced by one on NUL, so
// that nothing the program writes or reads lands on a handle that something
// else opens later. False when NUL cannot be opened.
bool CheckStandardHandle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        SetLastError(NO_ERROR);
        if (GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR) return true;
    }
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    return nul != INVALID_HANDLE_VALUE && SetStdHandle(which, nul) != 0;
}

// Descriptors 0, 1 and 2 stand for the standard handles; others are the C
// runtime's (the tests' files).
HANDLE HandleOf(int fd) {
    switch (fd) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    }
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

void TakeKeyboard(Console& console, HANDLE input) {
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode) == 0) return;
    saved.input = input;
    saved.inputMode = mode;
    saved.inputModeChanged = SetConsoleMode(input, mode & ~KeyModesOff) != 0;
    console.keyFd = 0;
}

// The screen is the visible window of the console's buffer; the program
// starts on the cell where the cursor stands.
void TakeScreen(Console& console, HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output, &info) == 0) return;  // lines, as when redirected
    const SMALL_RECT window = info.srWindow;
    const int width = window.Right - window.Left + 1;
    // A console lower than the window and the bottom row still gets only
    // glyphs: the rows below its buffer are simply not shown.
    const int height = std::max(window.Bottom - window.Top + 1, SmallestHeight);
    const int row = std::clamp(info.dwCursorPosition.Y - window.Top + 1, 1, height);
    const int column = std::clamp(info.dwCursorPosition.X - window.Left + 1, 1, width);
    saved.output = output;
    saved.attributes = info.wAttributes;
    saved.origin = ConsoleOrigin{window.Left, window.Top};
    saved.cursorPlace = info.dwCursorPosition;
    if (GetConsoleCursorInfo(output, &saved.cursor) != 0) {
        CONSOLE_CURSOR_INFO hidden = saved.cursor;
        hidden.bVisible = FALSE;
        saved.cursorHidden = SetConsoleCursorInfo(output, &hidden) != 0;
    }
    console.outputMode = OutputMode::Screen;
    console.screen = StartScreen(width, height, row, column);
    console.terminal = TerminalView{true, 0, 0};
    ShowScreenChanges(console);
}

bool RunsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's console for a Unix terminal has a message-only window; its console
// window of its own is a window of the desktop from the moment it is made,
// shown a moment later by wine's console process, whatever this run has
// done by then. Asked only under wine, and of user32 loaded then, so that
// orvant.exe still needs no DLL but KERNEL32, msvcrt and ADVAPI32.
bool WineConsoleWindowOnDesktop() {
    HWND window = GetConsoleWindow();
    HMODULE user32 = window == nullptr ? nullptr : LoadLibraryW(L"user32.dll");
    if (user32 == nullptr) return false;
    using GetAncestorCall = HWND(WINAPI*)(HWND, UINT);
    using GetDesktopWindowCall = HWND(WINAPI*)();
    const auto ancestor =
        reinterpret_cast<GetAncestorCall>(reinterpret_cast<void*>(GetProcAddress(user32, "GetAncestor")));
    const auto desktop =
        reinterpret_cast<GetDesktopWindowCall>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDesktopWindow")));
    constexpr UINT Parent = 1;  // GA_PARENT
    return ancestor != nullptr && desktop != nullptr && ancestor(window, Parent) == desktop();
}

ConsoleCompany CompanyNow(const Console& console) {
    DWORD ids[2] = {};
    ConsoleCompany company{static_cast<int>(GetConsoleProcessList(ids, 2)), console.outputMode == OutputMode::Screen,
                           console.keyFd >= 0, RunsUnderWine(), false};
    if (company.underWine) company.wineWindowOnDesktop = WineConsoleWindowOnDesktop();
    return company;
}

COORD Cell(int x, int y) { return COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)}; }

void MakeCall(const ConsoleCall& call) {
    HANDLE output = saved.output;
    DWORD done = 0;
    switch (call.kind) {
    case ConsoleCallKind::WriteCells:
        WriteConsoleOutputCharacterW(output, reinterpret_cast<const WCHAR*>(call.text.data()),
                                     static_cast<DWORD>(call.text.size()), Cell(call.x, call.y), &done);
        break;
    case ConsoleCallKind::ScrollWindow: {
        const auto right = static_cast<SHORT>(call.x + call.width - 1);
        const auto bottom = static_cast<SHORT>(call.y + call.height - 1);
        const SMALL_RECT moved{static_cast<SHORT>(call.x), static_cast<SHORT>(call.y + 1), right, bottom};
        const SMALL_RECT clip{static_cast<SHORT>(call.x), static_cast<SHORT>(call.y), right, bottom};
        CHAR_INFO blank{};
        blank.Char.UnicodeChar = L' ';
        blank.Attributes = saved.attributes;
        ScrollConsoleScreenBufferW(output, &moved, &clip, Cell(call.x, call.y), &blank);
        break;
    }
    case ConsoleCallKind::Beep: WriteConsoleW(output, L"\a", 1, &done, nullptr); break;
    case ConsoleCallKind::PlaceCursor:
        saved.cursorPlace = Cell(call.x, call.y);
        SetConsoleCursorPosition(output, saved.cursorPlace);
        break;
    }
}

}  // namespace

void ShowScreenChanges(Console& console) {
    for (const ConsoleCall& call : ConsoleCallsForChanges(console.screen, saved.origin, console.terminal)) {
        MakeCall(call);
    }
}

// Keys reach the queue already in DOS form (ReadWaitingKeys).
DecodedKey DecodeTypedKey(std::string_view pending, bool) { return DecodeDosKey(pending); }

std::string ArgumentText(const std::wstring& word) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, word.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, word.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back();  // the terminating zero
    return utf8;
}

bool OpenClosedStandardDescriptors() {
    bool all = true;
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        all = CheckStandardHandle(which) && all;
    }
    return all;
}

void StartConsole(Console& console) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    console.outputFd = 1;
    console.inputFd = 0;
    const bool outputIsTerminal = IsConsole(output);
    const bool inputIsTerminal = IsConsole(input);
    if (inputIsTerminal) console.keyMode = KeyMode::Terminal;
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
    if (!outputIsTerminal && !inputIsTerminal) return;
    SetUnhandledExceptionFilter(OnCrash);
    if (inputIsTerminal) TakeKeyboard(console, input);
    if (outputIsTerminal) TakeScreen(console, output);
}

void StartPlainOutput(Console& console) {
    console.outputFd = 1;
    console.outputMode = OutputMode::Bytes;
}

namespace {

// Keys read that no question took (typed ahead of the lock's waiting line,
// or after an answer) go back to the console's input, for the next program
// to read as typed. Handed back while the input mode is still the
// program's, a Ctrl+C among them goes back as a key and signals no one.
// What is still waiting is read first, so that the order stays as typed.
void HandBackKeys(Console& console) {
    if (console.typedAhead.empty() || !saved.inputModeChanged) return;
    ReadWaitingKeys(console);
    std::vector<INPUT_RECORD> records;
    for (const ConsoleKeyEvent& event : KeyEventsForDosKeys(console.typedAhead)) records.push_back(RecordOf(event));
    DWORD written = 0;
    WriteConsoleInputW(saved.input, records.data(), static_cast<DWORD>(records.size()), &written);
    console.typedAhead.clear();
}

}  // namespace

void FinishConsole(Console& console) {
    FlushOutput(console);
    if (PausesBeforeClosing(CompanyNow(console))) {
        // The key that answered a question, held a moment too long, repeats
        // its key-down event after the line: only a key pressed after the
        // line closes the window.
        saved.pressesOnly = true;
        WaitForKeyToClose(console);
    } else {
        HandBackKeys(console);
    }
    GiveConsoleBack();
}

namespace {

// UTF-8 text to a console as its characters; bytes that are not UTF-8 as U+FFFD.
SystemError WriteUtf8ToConsole(HANDLE handle, std::string_view text) {
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(wideSize, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wideSize);
    DWORD done = 0;
    if (!wide.empty() && WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr) == 0) {
        return GetLastError();
    }
    return 0;
}

}  // namespace

SystemError WriteConsoleOutput(const Console& console) {
    HANDLE handle = HandleOf(console.outputFd);
    if (console.outputMode == OutputMode::Bytes && IsConsole(handle)) return WriteUtf8ToConsole(handle, console.output);
    return WriteAll(console.outputFd, console.output);
}

SystemError WriteAll(int fd, std::string_view bytes) {
    HANDLE handle = HandleOf(fd);
    while (!bytes.empty()) {
        DWORD n = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (WriteFile(handle, bytes.data(), size, &n, nullptr) == 0) return GetLastError();
        if (n == 0) return ERROR_HANDLE_DISK_FULL;
        bytes.remove_prefix(n);
    }
    return 0;
}

// The question goes to the console's own screen buffer, as glyphs in
// UTF-16 cells written at its cursor, whatever standard output is; the
// name's letters as themselves.
SystemError ShowOnKeyTerminal(const Console&, const NamingLine& shown) {
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return GetLastError();
    std::u16string line;
    for (const ScreenPiece& piece : ScreenPieces(shown, true)) {
        if (piece.cells >= 0) {
            line += Utf16Of(piece.bytes);
            continue;
        }
        for (const char c : piece.bytes) {
            if (c == '\n' || c == '\r') {
                line += u"\r\n";
            } else {
                line += Cp437AsUtf16(static_cast<unsigned char>(c));
            }
        }
    }
    line += u"\r\n";
    DWORD done = 0;
    const bool written = WriteConsoleW(screen, reinterpret_cast<const WCHAR*>(line.data()),
                                       static_cast<DWORD>(line.size()), &done, nullptr) != 0;
    const SystemError error = written ? 0 : GetLastError();
    CloseHandle(screen);
    return error;
}

int LetterCells(char32_t point) { return UnicodeCells(point); }

// On a console, the UTF-8 line as UTF-16, so that the system's words keep
// their letters whatever the console's code page; elsewhere the bytes.
void WriteErrorLine(std::string_view line) {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (!IsConsole(handle)) {
        // Standard error refused: nothing is left to tell it on.
        static_cast<void>(WriteAll(2, std::string(line) + "\r\n"));
        return;
    }
    const int size = static_cast<int>(line.size());
    const int wideSize = MultiByteToWideChar(CP_UTF8, 0, line.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(wideSize, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), size, wide.data(), wideSize);
    wide += L"\r\n";
    DWORD done = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
}

int ReadOneByte(int fd) {
    unsigned char byte = 0;
    DWORD n = 0;
    if (ReadFile(HandleOf(fd), &byte, 1, &n, nullptr) == 0 || n != 1) return -1;
    return byte;
}

bool ReadWaitingKeys(Console& console) {
    if (console.keyFd < 0) return false;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    bool any = false;
    for (;;) {
        DWORD waiting = 0;
        if (GetNumberOfConsoleInputEvents(input, &waiting) == 0 || waiting == 0) return any;
        INPUT_RECORD records[64];
        DWORD n = 0;
        if (ReadConsoleInputW(input, records, std::min<DWORD>(waiting, 64), &n) == 0 || n == 0) return any;
        for (DWORD i = 0; i < n; ++i) {
            if (records[i].EventType != KEY_EVENT) continue;
            const ConsoleKeyEvent event = EventOf(records[i].Event.KeyEvent);
            if (!BeginsAPress(saved.heldKeys, event) && saved.pressesOnly) continue;
            const std::string keys = DosKeysForEvent(event);
            console.typedAhead += keys;
            any = any || !keys.empty();
        }
    }
}

TerminalWait WaitForTerminalInput(const Console& console, int milliseconds) {
    if (console.keyFd < 0) return TerminalWait::Gone;
    const DWORD wait = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    switch (WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), wait)) {
    case WAIT_OBJECT_0: return TerminalWait::KeyWaiting;
    case WAIT_TIMEOUT: return TerminalWait::TimedOut;
    default: return TerminalWait::Gone;
    }
}

void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

// A console has no background runs: the keys were taken at start.
bool TakeKeysInForeground(Console&) { return true; }

}  // namespace orvant
