// The console on DOS: the text screen through the BIOS (int 10h), the keys
// through the BIOS keyboard (int 16h), redirected handles through DOS
// (int 21h). The screen model's changes are made as BIOS calls: the cursor
// placed (AH=02h) and the glyph written at it (AH=0Ah, the cell's colour
// kept), the window of rows 1 to H-1 scrolled or cleared (AH=06h), the beep
// written as a teletype bell (AH=0Eh). Every byte is its glyph of the
// screen's own code page (437), as it is. The screen's size comes from the
// BIOS data area; its cursor is hidden while the program runs, and its shape
// and place are given back. A handle that DOS reports (IOCTL, AX=4400h) as
// a file or a device other than the console gets the plain lines of every
// other build, byte for byte.
#include "console/system_console.h"

#include <algorithm>
#include <cstdint>

#include "base/dos_calls.h"
#include "base/dos_handles.h"
#include "console/dos_console.h"
#include "console/key_decoder.h"
#include "console/screen_model.h"
#include "console/text_console.h"

namespace orvant {
namespace {

// IOCTL device information: a device, the console's input, its output.
constexpr std::uint16_t IsDevice = 0x80;
constexpr std::uint16_t IsConsoleInput = 0x01;
constexpr std::uint16_t IsConsoleOutput = 0x02;
constexpr std::uint16_t HiddenCursor = 0x2000;  // CH bit 5: no cursor shown
constexpr SystemError DiskFull = 0x27;
constexpr SystemError InvalidHandle = 6;

struct SavedScreen {
    bool taken = false;
    std::uint8_t page = 0;
    std::uint16_t cursorShape = 0;
    std::uint8_t attribute = 0x07;  // of the blank rows that scrolling brings in
    int cursorRow = 1;              // where the output left the cursor, 1-based
    int cursorColumn = 1;
};
SavedScreen saved;

// The device information of a handle; 0 when DOS does not know the handle.
std::uint16_t DeviceInformation(int handle, bool& known) {
    DosRegisters r;
    r.ax = 0x4400;
    r.bx = static_cast<std::uint16_t>(handle);
    CallDos(r);
    known = !r.carry;
    return r.carry ? 0 : r.dx;
}

bool IsConsoleHandle(int handle, std::uint16_t which) {
    bool known = false;
    const std::uint16_t info = DeviceInformation(handle, known);
    return known && (info & IsDevice) != 0 && (info & which) != 0;
}

void SetCursor(int row, int column) {
    DosRegisters r;
    r.ax = 0x0200;
    r.bx = static_cast<std::uint16_t>(saved.page << 8);
    r.dx = static_cast<std::uint16_t>((row - 1) << 8 | (column - 1));
    CallVideoBios(r);
}

void WriteGlyphAtCursor(std::uint8_t glyph) {
    DosRegisters r;
    r.ax = static_cast<std::uint16_t>(0x0A00 | glyph);
    r.bx = static_cast<std::uint16_t>(saved.page << 8);
    r.cx = 1;
    CallVideoBios(r);
}

// Rows 1 to height - 1 moved up by one (lines 1) or blanked (lines 0).
void ScrollWindow(const Screen& screen, std::uint8_t lines) {
    DosRegisters r;
    r.ax = static_cast<std::uint16_t>(0x0600 | lines);
    r.bx = static_cast<std::uint16_t>(saved.attribute << 8);
    r.cx = 0;
    r.dx = static_cast<std::uint16_t>((screen.height - 2) << 8 | (screen.width - 1));
    CallVideoBios(r);
}

void Beep() {
    DosRegisters r;
    r.ax = 0x0E07;
    r.bx = static_cast<std::uint16_t>(saved.page << 8);
    CallVideoBios(r);
}

// The screen's columns and rows, as the BIOS keeps them: a BIOS before the
// EGA keeps no row count, and has 25.
void ScreenSize(int& width, int& height) {
    width = FarWord(BiosDataSegment, BiosColumns);
    const int rowsLess1 = FarByte(BiosDataSegment, BiosRowsLess1);
    height = rowsLess1 == 0 ? 25 : rowsLess1 + 1;
    if (width <= 0) width = 80;
}

void TakeScreen(Console& console) {
    saved.page = FarByte(BiosDataSegment, BiosActivePage);
    DosRegisters place;
    place.ax = 0x0300;
    place.bx = static_cast<std::uint16_t>(saved.page << 8);
    CallVideoBios(place);
    saved.cursorShape = place.cx;
    const int row = (place.dx >> 8) + 1;
    const int column = (place.dx & 0xFF) + 1;
    DosRegisters cell;
    cell.ax = 0x0800;
    cell.bx = place.bx;
    CallVideoBios(cell);
    saved.attribute = static_cast<std::uint8_t>(cell.ax >> 8);
    int width = 80;
    int height = 25;
    ScreenSize(width, height);
    DosRegisters hide;
    hide.ax = 0x0100;
    hide.cx = HiddenCursor;
    CallVideoBios(hide);
    saved.taken = true;
    saved.cursorRow = std::clamp(row, 1, height);
    saved.cursorColumn = std::clamp(column, 1, width);
    console.screen = StartScreen(width, height, saved.cursorRow, saved.cursorColumn);
    console.terminal = TerminalView{false, 0, 0};
    console.outputMode = OutputMode::Screen;
    ShowScreenChanges(console);
}

// Waits until the BIOS's clock has counted ticks more; a tick is about 55 ms.
bool TicksPassedSince(std::uint32_t start, std::uint32_t ticks) {
    const std::uint32_t now = BiosTickCount();
    return now < start || now - start >= ticks;  // the count starts again at midnight
}

std::uint32_t TicksFor(int milliseconds) { return static_cast<std::uint32_t>((milliseconds + 54) / 55); }

bool KeyWaits() {
    DosRegisters r;
    r.ax = 0x0100;
    CallKeyboardBios(r);
    return !r.zero;
}

}  // namespace

void GiveScreenBack() {
    if (!saved.taken) return;
    saved.taken = false;
    SetCursor(saved.cursorRow, saved.cursorColumn);
    DosRegisters shape;
    shape.ax = 0x0100;
    shape.cx = saved.cursorShape;
    CallVideoBios(shape);
}

std::string ArgumentText(const std::string& word) { return word; }

// DOS hands every program handles 0 to 2 from its parent; one that a
// program before closed is put on NUL (AH=46h makes it that number).
bool OpenClosedStandardDescriptors() {
    for (int handle = 0; handle <= 2; ++handle) {
        bool known = false;
        DeviceInformation(handle, known);
        if (known) continue;
        const DosReply open = DosOpen("NUL", handle == 0 ? 0 : 1);
        if (open.error != 0) return false;
        DosRegisters force;
        force.ax = 0x4600;
        force.bx = open.value;
        force.cx = static_cast<std::uint16_t>(handle);
        CallDos(force);
        DosClose(open.value);
        if (force.carry) return false;
    }
    return true;
}

void StartConsole(Console& console) {
    console.outputFd = 1;
    console.inputFd = 0;
    if (IsConsoleHandle(0, IsConsoleInput)) {
        console.keyMode = KeyMode::Terminal;
        console.keyFd = 0;
    }
    if (IsConsoleHandle(1, IsConsoleOutput)) TakeScreen(console);
}

void StartPlainOutput(Console& console) {
    console.outputFd = 1;
    console.outputMode = OutputMode::Bytes;
}

void FinishConsole(Console& console) {
    FlushOutput(console);
    GiveScreenBack();
}

SystemError WriteConsoleOutput(const Console& console) { return WriteAll(console.outputFd, console.output); }

SystemError WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const DosReply written = DosWrite(static_cast<std::uint16_t>(fd), bytes.data(),
                                          static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0x8000)));
        if (written.error != 0) return written.error;
        if (written.value == 0) return DiskFull;
        bytes.remove_prefix(written.value);
    }
    return 0;
}

// The question goes to the console (CON) itself, whatever standard output
// is: its bytes as glyphs, written by DOS at the cursor.
SystemError ShowOnKeyTerminal(const Console&, const NamingLine& line) {
    const DosReply open = DosOpen("CON", 1);
    if (open.error != 0) return open.error;
    const SystemError error = WriteAll(open.value, GlyphLine(line, false));
    DosClose(open.value);
    return error;
}

// DOS shows bytes, never letters of UTF-8: asked of no name.
int LetterCells(char32_t) { return 1; }

// Standard error refused: nothing is left to tell it on.
void WriteErrorLine(std::string_view line) {
    static_cast<void>(WriteAll(2, line));
    static_cast<void>(WriteAll(2, "\r\n"));
}

int ReadOneByte(int fd) {
    unsigned char byte = 0;
    const DosReply read = DosRead(static_cast<std::uint16_t>(fd), &byte, 1);
    if (read.error != 0 || read.value != 1) return -1;
    return byte;
}

// Each key as DOS gives it: its character, or 0 and the scan code for a key
// without one (E0h, the extended keys' mark, counts as none).
bool ReadWaitingKeys(Console& console) {
    if (console.keyFd < 0) return false;
    bool any = false;
    while (KeyWaits()) {
        DosRegisters r;
        r.ax = 0x0000;
        CallKeyboardBios(r);
        const auto character = static_cast<char>(r.ax & 0xFF);
        if (character == 0 || static_cast<unsigned char>(character) == 0xE0) {
            console.typedAhead += '\0';
            console.typedAhead += static_cast<char>(r.ax >> 8);
        } else {
            console.typedAhead += character;
        }
        any = true;
    }
    return any;
}

// The byte video memory gets for a cell: an empty one (0) is a blank, as a
// terminal draws it and as CLS leaves the screen; a letter outside code page
// 437 (which the model holds only where the console takes UTF-8) a '?'.
namespace {
std::uint8_t GlyphOf(Cell cell) {
    if (cell == 0) return ' ';
    return static_cast<std::uint8_t>(cell < FirstLetter ? cell : '?');
}
}  // namespace

void ShowScreenChanges(Console& console) {
    Screen& screen = console.screen;
    for (const ScreenChange& change : screen.changes) {
        switch (change.kind) {
        case ChangeKind::Glyph:
            SetCursor(change.row, change.column);
            WriteGlyphAtCursor(GlyphOf(change.cell));
            break;
        case ChangeKind::ScrollWindow: ScrollWindow(screen, 1); break;
        case ChangeKind::ClearWindow: ScrollWindow(screen, 0); break;
        case ChangeKind::Beep: Beep(); break;
        }
    }
    screen.changes.clear();
    saved.cursorRow = screen.row;
    saved.cursorColumn = std::min(screen.column, screen.width);
    SetCursor(saved.cursorRow, saved.cursorColumn);
    console.terminal.row = saved.cursorRow;
    console.terminal.column = saved.cursorColumn;
}

DecodedKey DecodeTypedKey(std::string_view pending, bool) { return DecodeDosKey(pending); }

TerminalWait WaitForTerminalInput(const Console& console, int milliseconds) {
    if (console.keyFd < 0) return TerminalWait::Gone;
    const std::uint32_t start = BiosTickCount();
    while (!KeyWaits()) {
        if (milliseconds >= 0 && TicksPassedSince(start, TicksFor(milliseconds))) return TerminalWait::TimedOut;
    }
    return TerminalWait::KeyWaiting;
}

void Pause(int milliseconds) {
    const std::uint32_t start = BiosTickCount();
    while (!TicksPassedSince(start, TicksFor(milliseconds))) {
    }
}

// DOS runs one program at a time: the keys were taken at start.
bool TakeKeysInForeground(Console&) { return true; }

}  // namespace orvant
