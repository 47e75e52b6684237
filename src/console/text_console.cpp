#include "console/text_console.h"

#include "console/cp437_glyphs.h"
#include "console/system_console.h"
#include "console/terminal_render.h"
#include "base/trapped_failure.h"

namespace orvant {
namespace {

constexpr std::string_view RedirectedLineEnd = "\r\n";
constexpr std::size_t FlushThreshold = 64 * 1024;
// Long enough for the rest of a key's sequence to follow its Esc.
constexpr int EscapeSequenceWaitMs = 30;

// The oldest key the terminal has sent; an empty key when none waits.
Key PollTerminalKey(Console& console) {
    ReadWaitingKeys(console);
    while (!console.typedAhead.empty()) {
        DecodedKey decoded = DecodeTypedKey(console.typedAhead, true);
        if (decoded.needsMore) {
            const bool more = WaitForTerminalInput(console, EscapeSequenceWaitMs) == TerminalWait::KeyWaiting &&
                              ReadWaitingKeys(console);
            if (more) continue;
            decoded = DecodeTypedKey(console.typedAhead, false);
        }
        console.typedAhead.erase(0, decoded.consumed);
        if (!decoded.key.empty()) return Key{decoded.key, false};
    }
    return Key{{}, console.keysEnded};
}

// The bytes that a redirected PrintLine sends for text. Every redirected
// line ends with a line end, so each one starts in column 1 and the wrap
// before a text too long for the row never applies here.
std::string RedirectedLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + RedirectedLineEnd.size());
    for (const char c : text) {
        if (c == '\0') continue;
        if (c == '\n' || c == '\r') {
            line += RedirectedLineEnd;
        } else {
            line += c;
        }
    }
    line += RedirectedLineEnd;
    return line;
}

}  // namespace

void UseGlyphLines(Console& console, bool utf8) {
    console.terminal = TerminalView{utf8, 0, 0};
    console.outputIsTerminal = false;
    console.glyphLines = true;
}

bool UseTerminal(Console& console, int width, int height, int row, int column, bool utf8) {
    console.terminal = TerminalView{utf8, 0, 0};
    if (!ScreenHoldsWindow(width, height)) {
        UseGlyphLines(console, utf8);
        return false;
    }
    console.outputIsTerminal = true;
    console.screen = StartScreen(width, height, row, column);
    console.output += TerminalStartSequence(height);
    RenderChanges(console);
    return true;
}

std::string GlyphLine(std::string_view text, bool utf8) {
    std::string line;
    line.reserve(text.size() + RedirectedLineEnd.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r') {
            line += RedirectedLineEnd;
        } else if (utf8) {
            line += Cp437AsUtf8(byte);
        } else {
            line += Cp437AsAscii(byte);
        }
    }
    line += RedirectedLineEnd;
    return line;
}

void PrintLine(Console& console, std::string_view text) {
    if (console.outputIsTerminal) {
        ScreenPrintLine(console.screen, text);
        ShowScreenChanges(console);
        DeliverOutput(console);
        return;
    }
    // Lines of glyphs go to a terminal, where each is seen as it comes.
    console.output += console.glyphLines ? GlyphLine(text, console.terminal.utf8) : RedirectedLine(text);
    if (console.glyphLines || console.output.size() >= FlushThreshold) DeliverOutput(console);
}

void PrintQuestionLine(Console& console, std::string_view text) {
    PrintLine(console, text);
    const bool keysFromUnseenTerminal = console.inputIsTerminal && !console.outputIsTerminal && !console.glyphLines;
    if (!keysFromUnseenTerminal || console.outputFailed) return;
    const SystemError error = ShowOnKeyTerminal(console, text);
    if (error == 0) return;
    console.outputFailed = true;
    console.causes.push_back(CauseOf("cannot show the question on the terminal", error));
}

int CursorRow(const Console& console) { return ScreenCursorRow(console.screen); }

void PlaceCursor(Console& console, std::optional<int> row, std::optional<int> column) {
    if (!ScreenPlaceCursor(console.screen, row, column)) FailToTrap("the cursor cannot be placed off the screen");
    if (console.outputIsTerminal) ShowScreenChanges(console);
}

Key PollKey(Console& console) {
    DeliverOutput(console);
    if (console.inputIsTerminal) return PollTerminalKey(console);
    const int byte = ReadOneByte(console.inputFd);
    if (byte < 0) return Key{{}, true};
    return Key{std::string(1, static_cast<char>(byte)), false};
}

Key WaitForKey(Console& console) {
    FlushOutput(console);  // the question shows before a background run stops
    if (console.inputIsTerminal && !TakeKeysInForeground(console)) return Key{{}, true};
    for (;;) {
        Key key = PollKey(console);
        if (!key.bytes.empty() || key.inputEnded) return key;
        // Keys that came before a hang-up are still taken, oldest first.
        if (WaitForTerminalInput(console, -1) == TerminalWait::Gone) console.keysEnded = true;
    }
}

void WaitForKeyToClose(Console& console) {
    if (console.outputFailed) return;
    // The window goes with the key: its causes are shown in it first.
    for (const std::string& cause : console.causes) PrintLine(console, "orvant: " + cause);
    console.causes.clear();
    PrintLine(console, "Press any key to close this window.");
    FlushOutput(console);
    ReadWaitingKeys(console);
    console.typedAhead.clear();
    WaitForKey(console);
}

void FlushOutput(Console& console) {
    if (console.outputFd < 0) return;
    const SystemError error = console.outputFailed ? 0 : WriteConsoleOutput(console);
    console.output.clear();
    if (error == 0) return;
    console.outputFailed = true;
    console.causes.push_back(CauseOf("cannot write standard output", error));
}

void DeliverOutput(Console& console) {
    FlushOutput(console);
    if (console.outputFailed) throw OutputFailed{};
}

void ReportCauses(const Console& console) {
    for (const std::string& cause : console.causes) {
        std::string line = "orvant: " + cause;
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        }
        WriteErrorLine(line);
    }
}

}  // namespace orvant
