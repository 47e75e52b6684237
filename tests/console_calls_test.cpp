// The Windows console's translations, which wine's console does not show
// faithfully: key events to DOS keys, and screen changes to console calls.
#include <gtest/gtest.h>

#include "console/console_calls.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::Bytes;

// Windows sets this bit in a key event's control state for the arrows, Page Down, Delete and the
// keypad's Enter, which share their scan codes with other keys.
constexpr std::uint32_t EnhancedKey = 0x0100;

// A key with a character gives one code page 437 byte, once for each repeat the event counts.
// Function keys, arrows and Alt with a letter or digit give a zero byte and a code. That code is
// often the scan code (F1: 0x3B is 59), but F11's 0x57 gives 133 and Alt+1's 0x02 gives 120. Right
// Alt together with left Ctrl is AltGr, so the character counts there and no Alt code comes out.
TEST(WindowsKeys, KeyEventsGiveDosKeys) {
    const struct {
        const char* what;
        // The fields are key down, repeat count, virtual key, scan code, character and control
        // state. Where Enter, Tab, Backspace or Esc comes with character 0, the byte has to be
        // found from the other fields.
        ConsoleKeyEvent event;
        // Empty where the event gives no key at all: a key-up, Shift alone, Ctrl+Break, or a
        // character outside the code page.
        std::string keys;
    } cases[] = {
        {"y", {true, 1, 0x59, 0x15, u'y', 0}, "y"},
        {"Y", {true, 1, 0x59, 0x15, u'Y', 0x0010}, "Y"},
        {"Enter", {true, 1, 0x0D, 0x1C, u'\r', 0}, "\r"},
        {"Backspace", {true, 1, 0x08, 0x0E, u'\b', 0}, "\b"},
        {"Esc", {true, 1, 0x1B, 0x01, u'\x1b', 0}, "\x1b"},
        {"Esc with character 0, as wine reports it", {true, 1, 0x1B, 0x01, 0, 0}, "\x1b"},
        {"Enter with character 0", {true, 1, 0x0D, 0x1C, 0, 0}, "\r"},
        {"keypad Enter with character 0", {true, 1, 0x0D, 0x1C, 0, EnhancedKey}, "\r"},
        {"Tab with character 0", {true, 1, 0x09, 0x0F, 0, 0}, "\t"},
        {"Backspace with character 0", {true, 1, 0x08, 0x0E, 0, 0}, "\b"},
        {"Esc with character 0, held down", {true, 2, 0x1B, 0x01, 0, 0}, "\x1b\x1b"},
        {"Ctrl+C", {true, 1, 0x43, 0x2E, u'\x03', LeftCtrlPressed}, "\x03"},
        {"Ctrl+C from the control handler", CtrlCKeyEvent(), "\x03"},
        {"e acute", {true, 1, 0x00, 0x00, u'\u00e9', 0}, "\x82"},
        {"euro sign, not in code page 437", {true, 1, 0x45, 0x12, u'\u20ac', RightAltPressed | LeftCtrlPressed}, ""},
        {"AltGr+Q on a German layout", {true, 1, 0x51, 0x10, u'@', RightAltPressed | LeftCtrlPressed}, "@"},
        {"F1", {true, 1, 0x70, 0x3B, 0, 0}, Bytes({0, 59})},
        {"F10", {true, 1, 0x79, 0x44, 0, 0}, Bytes({0, 68})},
        {"F11", {true, 1, 0x7A, 0x57, 0, 0}, Bytes({0, 133})},
        {"F12", {true, 1, 0x7B, 0x58, 0, 0}, Bytes({0, 134})},
        {"Up", {true, 1, 0x26, 0x48, 0, EnhancedKey}, Bytes({0, 72})},
        {"Left", {true, 1, 0x25, 0x4B, 0, EnhancedKey}, Bytes({0, 75})},
        {"Page Down", {true, 1, 0x22, 0x51, 0, EnhancedKey}, Bytes({0, 81})},
        {"Delete", {true, 1, 0x2E, 0x53, 0, EnhancedKey}, Bytes({0, 83})},
        {"Alt+A", {true, 1, 0x41, 0x1E, u'a', LeftAltPressed}, Bytes({0, 30})},
        {"Alt+M", {true, 1, 0x4D, 0x32, u'm', RightAltPressed}, Bytes({0, 50})},
        {"Alt+1", {true, 1, 0x31, 0x02, u'1', LeftAltPressed}, Bytes({0, 120})},
        {"Alt+0", {true, 1, 0x30, 0x0B, u'0', LeftAltPressed}, Bytes({0, 129})},
        {"a key held down", {true, 3, 0x4E, 0x31, u'n', 0}, "nnn"},
        {"key up", {false, 1, 0x59, 0x15, u'y', 0}, ""},
        {"Shift alone", {true, 1, 0x10, 0x2A, 0, 0x0010}, ""},
        {"Ctrl+Break", {true, 1, 0x03, 0x46, 0, LeftCtrlPressed | EnhancedKey}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DosKeysForEvent(c.event), c.keys) << c.what;
}

// The keys no question took go back to the console's input as key events:
// read again, they are the same keys, each a press (down, then up).
TEST(WindowsKeys, KeysHandedBackAreReadAsTheSameKeys) {
    std::vector<std::string> keys = {"z", "Z", "7", " ", "\r", "\t", "\b", "\x1b", "\x03", "\x1a", "\x82", "\xdb",
                                     "~"};
    for (const int code : {59, 68, 133, 134, 72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 76,  // keys by scan code
                                     16, 25, 30, 38, 44, 50,                                       // Alt with a letter
                                     120, 128, 129}) {                                             // Alt with a digit
        // The zero byte comes first, so a plain C string would end before the code.
        keys.push_back(Bytes({0, code}));
    }
    std::string all;
    for (const std::string& key : keys) {
        const std::vector<ConsoleKeyEvent> events = KeyEventsForDosKeys(key);
        // An assertion that ends the test, because the next line indexes both events.
        ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(key);
        EXPECT_TRUE(events[0].keyDown && !events[1].keyDown);
        std::string again;
        // Both events are decoded, so a key-up that gave bytes would show here as the key doubled.
        for (const ConsoleKeyEvent& event : events) again += DosKeysForEvent(event);
        EXPECT_EQ(again, key);
        all += key;
    }
    // All keys in one string: each zero byte must take the code after it along. The pair 0, 75 is
    // the Left key, and split wrongly it would leave a stray "K".
    std::string again;
    for (const ConsoleKeyEvent& event : KeyEventsForDosKeys(all)) again += DosKeysForEvent(event);
    EXPECT_EQ(again, all) << "in order";
    EXPECT_TRUE(KeyEventsForDosKeys(Bytes({0, 200})).empty()) << "a code no key gives";
    // The two events are the down and up of y; the zero without its code adds none.
    EXPECT_EQ(KeyEventsForDosKeys(Bytes({'y', 0})).size(), 2u) << "half a key at the end";
}

// A key held down repeats its key-down event until its key-up: one press.
TEST(WindowsKeys, AKeyHeldDownIsOnePress) {
    const ConsoleKeyEvent yDown{true, 1, 0x59, 0x15, u'y', 0};
    ConsoleKeyEvent yUp = yDown;
    yUp.keyDown = false;
    const ConsoleKeyEvent spaceDown{true, 1, 0x20, 0x39, u' ', 0};
    // Virtual key and scan code are both 0, so there is no key that could be held, and each such
    // event begins a press of its own.
    const ConsoleKeyEvent pasted{true, 1, 0, 0, u'\u00e9', 0};
    ConsoleKeyEvent ctrlCUp = CtrlCKeyEvent();
    ctrlCUp.keyDown = false;
    const struct {
        const char* what;
        std::vector<ConsoleKeyEvent> events;
        // One flag for each event, in order. In the case with the space bar, the last y is still a
        // repeat: pressing another key must not make the first one count as let go.
        std::vector<bool> begins;
    } cases[] = {
        {"pressed and let go", {yDown, yUp}, {true, false}},
        {"held: its repeats", {yDown, yDown, yDown, yUp}, {true, false, false, false}},
        {"pressed again after its key-up", {yDown, yUp, yDown}, {true, false, true}},
        {"another key while one is held", {yDown, yDown, spaceDown, yDown}, {true, false, true, false}},
        {"Ctrl+C from the control handler, down and up", {CtrlCKeyEvent(), ctrlCUp, CtrlCKeyEvent()},
         {true, false, true}},
        {"characters without a key", {pasted, pasted}, {true, true}},
    };
    for (const auto& c : cases) {
        // Fresh for each case, since a key left held by one case would turn the next case's first
        // press into a repeat.
        HeldKeys held;
        std::vector<bool> begins;
        for (const ConsoleKeyEvent& event : c.events) begins.push_back(BeginsAPress(held, event));
        EXPECT_EQ(begins, c.begins) << c.what;
    }
}

// Makes a call's text printable for comparing. Everything outside ASCII becomes "?", so a test of
// particular glyphs has to compare the UTF-16 text itself.
std::string CallText(const ConsoleCall& call) {
    std::string text;
    for (const char16_t c : call.text) text += c < 128 ? static_cast<char>(c) : '?';
    return text;
}

TEST(WindowsConsoleCalls, GlyphsOfARowGoOutInOneCallAtTheWindowsCell) {
    // 80 columns by 25 rows, with the cursor at row 5, column 1, both counted from 1. Calls count
    // from 0 and add the origin: x is 2 + 0, y is 100 + 4, and after the line end y is 105.
    Screen screen = StartScreen(80, 25, 5, 1);
    TerminalView cursor;
    const ConsoleOrigin origin{2, 100};  // the window scrolled 100 rows down and 2 columns right
    // The result is dropped on purpose: it takes up the calls the start itself needs, so that the
    // count below covers the printed line only.
    ConsoleCallsForChanges(screen, origin, cursor);
    // The length is given because the text holds a zero byte: 14 + 1 + 5 = 20.
    ScreenPrintLine(screen, std::string("Original level\0MAP01", 20));
    const std::vector<ConsoleCall> calls = ConsoleCallsForChanges(screen, origin, cursor);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, ConsoleCallKind::WriteCells);
    EXPECT_EQ((std::pair{calls[0].x, calls[0].y}), (std::pair{2, 104}));
    EXPECT_EQ(CallText(calls[0]), "Original level MAP01") << "the zero byte is a blank cell";
    EXPECT_EQ(calls[1].kind, ConsoleCallKind::PlaceCursor);
    EXPECT_EQ((std::pair{calls[1].x, calls[1].y}), (std::pair{2, 105}));
    EXPECT_TRUE(ConsoleCallsForChanges(screen, origin, cursor).empty()) << "the cursor is there already";
}

// Esc goes out as a left arrow and starts no sequence. Not every control byte is a glyph, though:
// bell and form feed act, as the beep test shows.
TEST(WindowsConsoleCalls, ControlBytesOfAFileAreGlyphs) {
    Screen screen = StartScreen(80, 25, 1, 1);
    TerminalView cursor;
    ScreenPrintLine(screen, std::string("MAP\x1b\x01\x03\x7f\xb0", 8));
    const std::vector<ConsoleCall> calls = ConsoleCallsForChanges(screen, {}, cursor);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].text, u"MAP\u2190\u263a\u2665\u2302\u2591");
}

TEST(WindowsConsoleCalls, StartOnTheBottomRowScrollsTheWindowOnly) {
    // The start is on row 25, which the scrolling window leaves out, so the screen scrolls at once
    // and the cursor goes to row 24. Nothing is printed here: both calls come from the start
    // alone.
    Screen screen = StartScreen(80, 25, 25, 7);
    TerminalView cursor;
    const std::vector<ConsoleCall> calls = ConsoleCallsForChanges(screen, {0, 40}, cursor);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, ConsoleCallKind::ScrollWindow);
    EXPECT_EQ((std::vector{calls[0].x, calls[0].y, calls[0].width, calls[0].height}), (std::vector{0, 40, 80, 24}))
        << "rows 2 to 24 move up to row 1; row 25 stays";
    EXPECT_EQ(calls[1].kind, ConsoleCallKind::PlaceCursor);
    EXPECT_EQ((std::pair{calls[1].x, calls[1].y}), (std::pair{6, 40 + 23})) << "the column stays";
}

TEST(WindowsConsoleCalls, AWindowOfOneRowIsBlankedForAScroll) {
    // Two rows, of which the bottom one is left alone, so the window is a single row and a scroll
    // has no row to move up.
    Screen screen = StartScreen(10, 2, 1, 1);
    TerminalView cursor;
    ConsoleCallsForChanges(screen, {0, 5}, cursor);
    ScreenPrintLine(screen, "ab");
    const std::vector<ConsoleCall> calls = ConsoleCallsForChanges(screen, {0, 5}, cursor);
    ASSERT_GE(calls.size(), 2u);
    // The text is still written before the scroll blanks it, although the row ends up empty: calls
    // keep the order of what happened.
    EXPECT_EQ(CallText(calls[0]), "ab");
    EXPECT_EQ(calls[1].kind, ConsoleCallKind::WriteCells) << "no ScrollWindow of an empty rectangle";
    // All 10 columns are blanked, not just the two that held text, and at the origin's row 5.
    EXPECT_EQ((std::pair{calls[1].y, CallText(calls[1])}), (std::pair{5, std::string(10, ' ')}));
}

TEST(WindowsConsoleCalls, BeepAndClearedWindow) {
    // Four rows give a window of three. The five calls are one beep, three blanked rows and one
    // cursor placement; the fourth row gets no call.
    Screen screen = StartScreen(20, 4, 3, 1);
    TerminalView cursor;
    ConsoleCallsForChanges(screen, {}, cursor);
    ScreenPrintLine(screen, "\a\f");
    const std::vector<ConsoleCall> calls = ConsoleCallsForChanges(screen, {}, cursor);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, ConsoleCallKind::Beep);
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(calls[1 + row].kind, ConsoleCallKind::WriteCells);
        EXPECT_EQ(calls[1 + row].y, static_cast<int>(row));
        EXPECT_EQ(calls[1 + row].text, std::u16string(20, u' '));
    }
    EXPECT_EQ(calls[4].kind, ConsoleCallKind::PlaceCursor);
    // The form feed puts the cursor on row 0, and the line end of ScreenPrintLine moves it to row
    // 1.
    EXPECT_EQ(calls[4].y, 1) << "home, then one line end";
}

// Explorer's console for a double-click or a drop holds this process alone;
// cmd, PowerShell and Windows Terminal hold their shell too. Under wine a run
// from a Unix terminal is alone in a console that has a window all the same
// (measured: a count of 1, and with redirected handles 0), but a
// message-only one; wine's own console window is the desktop's, shown or not
// yet shown.
TEST(ClosingPause, OnlyAConsoleOfItsOwnOnWindowsWaits) {
    const struct {
        const char* what;
        // The fields are the count of processes on the console, whether output and then input are
        // the console's, whether this is wine, and whether the window is wine's own. Rows with
        // four values leave the last at its default.
        ConsoleCompany company;
        // True takes a count of exactly 1 and both handles on the console. The window's flag
        // decides only under wine: with it false, the Windows row still pauses and the wine row
        // does not.
        bool pauses;
    } cases[] = {
        {"started from Explorer", {1, true, true, false}, true},
        {"from cmd.exe or PowerShell", {2, true, true, false}, false},
        {"from a batch file run by cmd", {3, true, true, false}, false},
        {"output redirected in a console of its own", {1, false, true, false}, false},
        {"input redirected in a console of its own", {1, true, false, false}, false},
        {"both redirected", {1, false, false, false}, false},
        {"no console at all", {0, false, false, false}, false},
        {"Windows Terminal as the default terminal: a hidden window", {1, true, true, false, false}, true},
        {"wine from a Unix terminal: a message-only window", {1, true, true, true, false}, false},
        {"wine start: wine's own console window", {1, true, true, true, true}, true},
        {"wine's own window, output redirected", {1, false, true, true, true}, false},
        {"wine with redirected handles", {0, false, false, true, false}, false},
        {"wine, started from wine's cmd in its window", {2, true, true, true, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(PausesBeforeClosing(c.company), c.pauses) << c.what;
}

}  // namespace
}  // namespace orvant
