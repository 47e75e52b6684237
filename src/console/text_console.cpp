// The console operations the program's text and its keys go through: on
// the screen model, in plain lines, or in lines of glyphs.
#include "console/text_console.h"

#include <chrono>

#include "console/cp437_glyphs.h"
#include "console/system_console.h"
#include "console/terminal_render.h"
#include "console/unicode_letters.h"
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
    return Key{{}, console.keyMode == KeyMode::Ended};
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
    console.outputMode = OutputMode::GlyphLines;
}

bool UseTerminal(Console& console, int width, int height, int row, int column, bool utf8) {
    console.terminal = TerminalView{utf8, 0, 0};
    if (!ScreenHoldsWindow(width, height)) {
        UseGlyphLines(console, utf8);
        return false;
    }
    console.outputMode = OutputMode::Screen;
    console.screen = StartScreen(width, height, row, column);
    console.output += TerminalStartSequence(height);
    RenderChanges(console);
    return true;
}

NamingLine LineNamingPwad(std::string_view before, std::string_view nameWad, std::string_view after) {
    NamingLine line;
    line.text.reserve(before.size() + nameWad.size() + after.size());
    line.text.append(before).append(nameWad).append(after);
    line.nameAt = before.size();
    line.nameSize = nameWad.size();
    return line;
}

// The name's bytes that are no letter go in pieces of glyphs: a file's name,
// whatever bytes it holds, never drives the terminal.
std::vector<ScreenPiece> ScreenPieces(const NamingLine& line, bool letters) {
    std::vector<ScreenPiece> pieces(1);
    const std::string_view text = line.text;
    const std::size_t nameEnd = line.nameAt + line.nameSize;
    for (std::size_t at = 0; at < text.size();) {
        const bool inName = at >= line.nameAt && at < nameEnd;
        if (inName && letters) {
            const Utf8Character character = MultiByteCharacterAt(text.substr(at, nameEnd - at));
            const int cells = character.size == 0 ? -1 : LetterCells(character.point);
            if (cells >= 0) {
                pieces.push_back({std::string(text.substr(at, character.size)), cells});
                pieces.push_back({});
                at += character.size;
                continue;
            }
        }
        if (pieces.back().glyphs != inName) {
            if (!pieces.back().bytes.empty()) pieces.push_back({});
            pieces.back().glyphs = inName;
        }
        pieces.back().bytes += text[at++];
    }
    return pieces;
}

int LineCells(const Console& console, const NamingLine& line) {
    return PiecesCells(ScreenPieces(line, console.outputMode == OutputMode::Screen && console.terminal.utf8));
}

std::string GlyphLine(const NamingLine& line, bool utf8) {
    std::string glyphs;
    glyphs.reserve(line.text.size() + RedirectedLineEnd.size());
    for (const ScreenPiece& piece : ScreenPieces(line, utf8)) {
        if (piece.cells >= 0) {
            glyphs += piece.bytes;
            continue;
        }
        for (const char c : piece.bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if ((c == '\n' || c == '\r') && !piece.glyphs) {
                glyphs += RedirectedLineEnd;
            } else if (utf8) {
                glyphs += Cp437AsUtf8(byte);
            } else {
                glyphs += Cp437AsAscii(byte);
            }
        }
    }
    glyphs += RedirectedLineEnd;
    return glyphs;
}

void PrintLine(Console& console, std::string_view text) { PrintLine(console, NamingLine{std::string(text)}); }

void PrintLine(Console& console, const NamingLine& line) {
    if (console.outputMode == OutputMode::Screen) {
        ScreenPrintLine(console.screen, ScreenPieces(line, console.terminal.utf8));
        ShowScreenChanges(console);
        DeliverOutput(console);
        return;
    }
    // Lines of glyphs go to a terminal, where each is seen as it comes.
    const bool glyphLines = console.outputMode == OutputMode::GlyphLines;
    console.output += glyphLines ? GlyphLine(line, console.terminal.utf8) : RedirectedLine(line.text);
    if (glyphLines || console.output.size() >= FlushThreshold) DeliverOutput(console);
}

void PrintQuestionLine(Console& console, std::string_view text) {
    PrintQuestionLine(console, NamingLine{std::string(text)});
}

void PrintQuestionLine(Console& console, const NamingLine& line) {
    PrintLine(console, line);
    const bool keysFromUnseenTerminal = console.keyMode != KeyMode::Redirected && console.outputMode == OutputMode::Lines;
    if (!keysFromUnseenTerminal || console.outputFailed) return;
    const SystemError error = ShowOnKeyTerminal(console, line);
    if (error == 0) return;
    console.outputFailed = true;
    console.causes.push_back(CauseOf("cannot show the question on the terminal", error));
}

void TellWhileWaiting(Console& console, const NamingLine& line) {
    if (console.outputMode == OutputMode::Screen || console.outputMode == OutputMode::GlyphLines) {
        PrintLine(console, line);
        return;
    }
    if (console.keyMode != KeyMode::Redirected && ShowOnKeyTerminal(console, line) == 0) return;
    std::string text = line.text;
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    WriteErrorLine(text);
}

bool KeysCanEndAWait(const Console& console) {
    return console.keyMode == KeyMode::Terminal;
}

std::size_t MarkKeysFromNow(Console& console) {
    ReadWaitingKeys(console);
    return console.typedAhead.size();
}

bool KeyTypedAfter(Console& console, std::size_t mark, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        if (!KeysCanEndAWait(console)) {
            Pause(static_cast<int>(left));
            return false;
        }
        const TerminalWait wait = WaitForTerminalInput(console, static_cast<int>(left));
        if (wait == TerminalWait::TimedOut) return false;
        if (wait == TerminalWait::Gone) {
            console.keyMode = KeyMode::Ended;  // the next round sleeps
            continue;
        }
        // Woken by a byte that is no key (a late cursor reply) or, on a
        // console, by an event that is none (a focus change): waits on.
        ReadWaitingKeys(console);
        if (console.typedAhead.size() > mark) {
            console.typedAhead.resize(mark);
            return true;
        }
    }
}

int CursorRow(const Console& console) { return ScreenCursorRow(console.screen); }

void PlaceCursor(Console& console, std::optional<int> row, std::optional<int> column) {
    if (!ScreenPlaceCursor(console.screen, row, column)) FailToTrap("the cursor cannot be placed off the screen");
    if (console.outputMode == OutputMode::Screen) ShowScreenChanges(console);
}

Key PollKey(Console& console) {
    DeliverOutput(console);
    if (console.keyMode != KeyMode::Redirected) return PollTerminalKey(console);
    const int byte = ReadOneByte(console.inputFd);
    if (byte < 0) return Key{{}, true};
    return Key{std::string(1, static_cast<char>(byte)), false};
}

Key WaitForKey(Console& console) {
    FlushOutput(console);  // the question shows before a background run stops
    if (console.keyMode != KeyMode::Redirected && !TakeKeysInForeground(console)) return Key{{}, true};
    for (;;) {
        Key key = PollKey(console);
        if (!key.bytes.empty() || key.inputEnded) return key;
        // Keys that came before a hang-up are still taken, oldest first.
        if (WaitForTerminalInput(console, -1) == TerminalWait::Gone) console.keyMode = KeyMode::Ended;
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
    if (console.outputFailed) FailForOutput();
}

void AppendOutput(Console& console, std::string_view bytes) {
    console.output += bytes;
    if (console.output.size() >= FlushThreshold) DeliverOutput(console);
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
