// The keys typed ahead decoded into DOS keys, a terminal's bytes and
// sequences or the Windows console's DOS keys.
#include "console/key_decoder.h"

#include <algorithm>

namespace orvant {
namespace {

constexpr char Escape = '\x1b';
constexpr char Delete = '\x7f';
constexpr char Backspace = '\b';

struct ScanCode {
    std::string_view name;  // what follows ESC [ (CSI) or ESC O (SS3), modifiers removed
    unsigned char code;
};

// xterm, the Linux console and tmux between them.
constexpr ScanCode CursorAndFunctionKeys[] = {
    {"A", 72}, {"B", 80}, {"C", 77}, {"D", 75}, {"H", 71}, {"F", 79}, {"E", 76},
    {"P", 59}, {"Q", 60}, {"R", 61}, {"S", 62},
    {"1~", 71}, {"2~", 82}, {"3~", 83}, {"4~", 79}, {"5~", 73}, {"6~", 81}, {"7~", 71}, {"8~", 79},
    {"11~", 59}, {"12~", 60}, {"13~", 61}, {"14~", 62}, {"15~", 63}, {"17~", 64}, {"18~", 65},
    {"19~", 66}, {"20~", 67}, {"21~", 68}, {"23~", 133}, {"24~", 134},
    {"[A", 59}, {"[B", 60}, {"[C", 61}, {"[D", 62}, {"[E", 63},
};

// Alt with a letter: the scan code of the letter's key.
constexpr std::string_view AltLetterCodes =
    "\x1e\x30\x2e\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1f\x14\x16\x2f\x11\x2d\x15\x2c";

std::string TwoByteKey(unsigned char code) { return std::string(1, '\0') + static_cast<char>(code); }

bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7e; }

// "1;5A" and "15;2~" name the same keys as "A" and "15~": modifiers are dropped.
std::string WithoutModifiers(std::string_view body) {
    const auto semicolon = body.find(';');
    if (semicolon == std::string_view::npos) return std::string(body);
    std::string name(body.substr(0, semicolon));
    if (name == "1") name.clear();
    return name + body.back();
}

std::string KeyForSequence(std::string_view body) {
    const std::string name = WithoutModifiers(body);
    for (const ScanCode& key : CursorAndFunctionKeys) {
        if (key.name == name) return TwoByteKey(key.code);
    }
    return {};
}

std::string AltKey(char c) {
    if (c >= 'a' && c <= 'z') return TwoByteKey(static_cast<unsigned char>(AltLetterCodes[static_cast<std::size_t>(c - 'a')]));
    if (c >= 'A' && c <= 'Z') return TwoByteKey(static_cast<unsigned char>(AltLetterCodes[static_cast<std::size_t>(c - 'A')]));
    if (c >= '1' && c <= '9') return TwoByteKey(static_cast<unsigned char>(120 + (c - '1')));
    if (c == '0') return TwoByteKey(129);
    return {};
}

// ESC [ params final, or ESC O final; the Linux console's ESC [ [ letter too.
DecodedKey DecodeSequence(std::string_view pending, bool moreMayCome) {
    const bool ss3 = pending[1] == 'O';
    std::size_t end = 2;
    if (!ss3 && end < pending.size() && pending[end] == '[') ++end;  // ESC [ [ A
    while (end < pending.size() && !ss3 && !IsFinalByte(pending[end])) ++end;
    if (end >= pending.size()) {
        if (moreMayCome) return {{}, 0, true};
        // Nothing follows: ESC O alone is Alt+O; a cut-off sequence is dropped.
        return {ss3 && pending.size() == 2 ? AltKey('O') : std::string{}, pending.size(), false};
    }
    return {KeyForSequence(pending.substr(2, end - 1)), end + 1, false};
}

}  // namespace

DecodedKey DecodeTerminalKey(std::string_view pending, bool moreMayCome) {
    const char first = pending[0];
    if (first == Delete) return {std::string(1, Backspace), 1, false};
    if (first != Escape) return {std::string(1, first), 1, false};
    if (pending.size() == 1) {
        if (moreMayCome) return {{}, 0, true};
        return {std::string(1, Escape), 1, false};
    }
    if (pending[1] == '[' || pending[1] == 'O') return DecodeSequence(pending, moreMayCome);
    if (pending[1] == Escape) return {std::string(1, Escape), 1, false};
    return {AltKey(pending[1]), 2, false};
}

DecodedKey DecodeDosKey(std::string_view pending) {
    const std::size_t size = pending[0] == '\0' ? std::min<std::size_t>(2, pending.size()) : 1;
    return {std::string(pending.substr(0, size)), size, false};
}

}  // namespace orvant
