// The Win32 console's decisions as plain records: DOS keys from key events,
// the calls that show the screen's changes, and the closing pause.
#include "console/console_calls.h"

#include <algorithm>
#include <array>

#include "console/cp437_glyphs.h"
#include "console/unicode_letters.h"

namespace orvant {
namespace {

// Virtual-key codes of the keys without a character that DOS reports by
// scan code, and the DOS codes (F11 and F12 differ from their PC scan codes).
struct ScanKey {
    std::uint16_t virtualKey;
    unsigned char dosCode;
};

constexpr std::array<ScanKey, 23> ScanKeys = {{
    {0x70, 59}, {0x71, 60}, {0x72, 61}, {0x73, 62}, {0x74, 63}, {0x75, 64},  // F1 to F6
    {0x76, 65}, {0x77, 66}, {0x78, 67}, {0x79, 68}, {0x7A, 133}, {0x7B, 134}, // F7 to F12
    {0x26, 72}, {0x28, 80}, {0x25, 75}, {0x27, 77},                           // Up, Down, Left, Right
    {0x24, 71}, {0x23, 79}, {0x21, 73}, {0x22, 81},                           // Home, End, PgUp, PgDn
    {0x2D, 82}, {0x2E, 83}, {0x0C, 76},                                       // Ins, Del, keypad 5
}};

// Keys that DOS gives a control byte, for a console that reports them with
// character 0 (wine's does for Escape): the byte the DOS keyboard gives.
struct ControlKey {
    std::uint16_t virtualKey;
    char byte;
};

constexpr std::array<ControlKey, 4> ControlKeys = {{
    {0x1B, '\x1b'}, {0x0D, '\r'}, {0x09, '\t'}, {0x08, '\b'},  // Esc, Enter, Tab, Backspace
}};

constexpr char16_t Blank = u' ';

constexpr std::uint32_t ShiftPressed = 0x0010;

// The DOS scan codes of the letter keys, row by row of a PC keyboard: what
// Alt with a letter gives.
struct LetterRow {
    unsigned char firstCode;
    std::string_view letters;
};

constexpr std::array<LetterRow, 3> LetterRows = {{{16, "qwertyuiop"}, {30, "asdfghjkl"}, {44, "zxcvbnm"}}};

std::string TwoByteKey(unsigned char code) { return std::string(1, '\0') + static_cast<char>(code); }

bool AltAlone(std::uint32_t controlKeys) {
    // Ctrl and Alt together are AltGr, which types characters.
    return (controlKeys & (LeftAltPressed | RightAltPressed)) != 0 &&
           (controlKeys & (LeftCtrlPressed | RightCtrlPressed)) == 0;
}

// Alt with a letter gives the letter key's scan code; with a digit, DOS's
// codes 120 (Alt+1) to 129 (Alt+0).
std::string AltKey(const ConsoleKeyEvent& event) {
    const char16_t c = event.character;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
        return TwoByteKey(static_cast<unsigned char>(event.scanCode));
    }
    if (c >= u'1' && c <= u'9') return TwoByteKey(static_cast<unsigned char>(120 + (c - u'1')));
    if (c == u'0') return TwoByteKey(129);
    return {};
}

std::string OneKey(const ConsoleKeyEvent& event) {
    if (event.character != 0) {
        if (AltAlone(event.controlKeys)) {
            std::string alt = AltKey(event);
            if (!alt.empty()) return alt;
        }
        const int byte = Cp437ByteOf(event.character);
        return byte < 0 ? std::string{} : std::string(1, static_cast<char>(byte));
    }
    for (const ControlKey& key : ControlKeys) {
        if (key.virtualKey == event.virtualKey) return std::string(1, key.byte);
    }
    for (const ScanKey& key : ScanKeys) {
        if (key.virtualKey == event.virtualKey) return TwoByteKey(key.dosCode);
    }
    return {};
}

struct CallsBuilder {
    ConsoleOrigin origin;
    std::vector<ConsoleCall> calls;
    int nextX = -1;  // the cell after the last call's cells, when it wrote cells

    // Cells that follow each other on a row go out in one call.
    void Write(int row, int column, const std::u16string& text, int cells) {
        const int x = origin.left + column - 1;
        const int y = origin.top + row - 1;
        if (!calls.empty()) {
            ConsoleCall& last = calls.back();
            if (last.kind == ConsoleCallKind::WriteCells && last.y == y && nextX == x) {
                last.text += text;
                nextX = x + cells;
                return;
            }
        }
        calls.push_back({ConsoleCallKind::WriteCells, x, y, 0, 0, text});
        nextX = x + cells;
    }

    void Add(ConsoleCall call) {
        calls.push_back(std::move(call));
        nextX = -1;
    }
};

// A DOS glyph is one UTF-16 unit; a letter, its UTF-8 made UTF-16.
std::u16string CellUtf16(const Screen& screen, Cell cell) {
    if (cell >= FirstLetter) return Utf16Of(screen.letters[cell - FirstLetter]);
    return std::u16string(1, Cp437AsUtf16(static_cast<unsigned char>(cell)));
}

}  // namespace

std::string DosKeysForEvent(const ConsoleKeyEvent& event) {
    if (!event.keyDown) return {};
    const std::string key = OneKey(event);
    std::string keys;
    for (int i = 0; i < std::max<int>(event.repeatCount, 1); ++i) keys += key;
    return keys;
}

ConsoleKeyEvent CtrlCKeyEvent() { return {true, 1, 0x43, 0x2E, u'\x03', LeftCtrlPressed}; }

namespace {

// The key-down event of a one-byte DOS key: its character, and the virtual
// key where a console reader may go by it (control keys, Ctrl with a letter,
// letters and digits).
ConsoleKeyEvent EventForByte(unsigned char byte) {
    ConsoleKeyEvent event{true, 1, 0, 0, byte < 128 ? static_cast<char16_t>(byte) : Cp437AsUtf16(byte), 0};
    for (const ControlKey& key : ControlKeys) {
        if (static_cast<unsigned char>(key.byte) == byte) {
            event.virtualKey = key.virtualKey;
            return event;
        }
    }
    if (byte >= 1 && byte <= 26) {
        event.virtualKey = static_cast<std::uint16_t>('A' + byte - 1);
        event.controlKeys = LeftCtrlPressed;
    } else if (byte >= 'a' && byte <= 'z') {
        event.virtualKey = static_cast<std::uint16_t>('A' + byte - 'a');
    } else if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
        event.virtualKey = byte;
        if (byte >= 'A') event.controlKeys = ShiftPressed;
    }
    return event;
}

// The key-down event of a two-byte DOS key (0 and the code); keyDown false
// for a code no key gives.
ConsoleKeyEvent EventForCode(unsigned char code) {
    for (const ScanKey& key : ScanKeys) {
        if (key.dosCode == code) return {true, 1, key.virtualKey, 0, 0, 0};
    }
    for (const LetterRow& row : LetterRows) {
        if (code >= row.firstCode && code < row.firstCode + row.letters.size()) {
            const char letter = row.letters[code - row.firstCode];
            return {true, 1, static_cast<std::uint16_t>('A' + letter - 'a'), code, static_cast<char16_t>(letter),
                    LeftAltPressed};
        }
    }
    if (code >= 120 && code <= 129) {
        const char16_t digit = code == 129 ? u'0' : static_cast<char16_t>(u'1' + (code - 120));
        return {true, 1, digit, 0, digit, LeftAltPressed};
    }
    return {false, 1, 0, 0, 0, 0};
}

}  // namespace

std::vector<ConsoleKeyEvent> KeyEventsForDosKeys(std::string_view keys) {
    std::vector<ConsoleKeyEvent> events;
    for (std::size_t at = 0; at < keys.size(); ++at) {
        const auto byte = static_cast<unsigned char>(keys[at]);
        ConsoleKeyEvent event;
        if (byte == 0) {
            if (++at == keys.size()) break;  // half a key: nothing to type
            event = EventForCode(static_cast<unsigned char>(keys[at]));
            if (!event.keyDown) continue;
        } else {
            event = EventForByte(byte);
        }
        events.push_back(event);
        event.keyDown = false;
        events.push_back(event);
    }
    return events;
}

bool BeginsAPress(HeldKeys& held, const ConsoleKeyEvent& event) {
    // A character that comes without a key (pasted, or from an input method)
    // is a press of its own each time.
    if (event.virtualKey == 0) return event.keyDown;
    const std::size_t key = event.virtualKey % held.down.size();
    const bool wasDown = held.down[key];
    held.down[key] = event.keyDown;
    return event.keyDown && !wasDown;
}

std::vector<ConsoleCall> ConsoleCallsForChanges(Screen& screen, ConsoleOrigin origin, TerminalView& cursorShown) {
    CallsBuilder builder{origin, {}};
    const int windowRows = screen.height - 1;
    for (const ScreenChange& change : screen.changes) {
        switch (change.kind) {
        case ChangeKind::Glyph:
            builder.Write(change.row, change.column, CellUtf16(screen, change.cell), change.cells);
            break;
        case ChangeKind::ScrollWindow:
            if (windowRows > 1) {
                builder.Add({ConsoleCallKind::ScrollWindow, origin.left, origin.top, screen.width, windowRows, {}});
            } else {  // a window of one row has no row to move up: it is blanked
                builder.Add({ConsoleCallKind::WriteCells, origin.left, origin.top, 0, 0,
                             std::u16string(static_cast<std::size_t>(screen.width), Blank)});
            }
            break;
        case ChangeKind::ClearWindow:
            for (int row = 1; row <= windowRows; ++row) {
                builder.Add({ConsoleCallKind::WriteCells, origin.left, origin.top + row - 1, 0, 0,
                             std::u16string(static_cast<std::size_t>(screen.width), Blank)});
            }
            break;
        case ChangeKind::Beep: builder.Add({ConsoleCallKind::Beep, 0, 0, 0, 0, {}}); break;
        }
    }
    screen.changes.clear();
    const int column = std::min(screen.column, screen.width);
    if (cursorShown.row != screen.row || cursorShown.column != column) {
        builder.calls.push_back({ConsoleCallKind::PlaceCursor, origin.left + column - 1,
                                 origin.top + screen.row - 1, 0, 0, {}});
        cursorShown.row = screen.row;
        cursorShown.column = column;
    }
    return builder.calls;
}

bool PausesBeforeClosing(const ConsoleCompany& company) {
    return company.processesOnConsole == 1 && company.outputIsConsole && company.inputIsConsole &&
           (!company.underWine || company.wineWindowOnDesktop);
}

}  // namespace orvant
