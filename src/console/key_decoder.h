// Takes the first key off the keys typed ahead, as the program reads a key:
// one byte for a key with a character code, or a zero byte and the key's DOS
// scan code for the function, cursor and editing keys and for Alt with a
// letter or digit. A POSIX terminal sends bytes and sequences, which
// DecodeTerminalKey turns into such keys; the Windows console's key events
// are DOS keys already (DosKeysForEvent, console_calls.h), which
// DecodeDosKey takes one at a time. Each system's console file chooses one
// (DecodeTypedKey, system_console.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvant {

struct DecodedKey {
    std::string key;           // empty: the bytes were dropped (a sequence not known)
    std::size_t consumed = 0;  // bytes taken from the front of the input
    bool needsMore = false;    // the input may be the start of a longer sequence
};

// Decodes the first key of pending, which is not empty. While more bytes may
// still come, a prefix of a known sequence (a lone Esc included) asks for
// them; once none will, it is taken as it stands.
DecodedKey DecodeTerminalKey(std::string_view pending, bool moreMayCome);

// The first key of pending, which is not empty and holds DOS keys: a zero
// byte and the byte after it, else one byte. Never needs more: a zero byte
// alone at the end is taken as it stands.
DecodedKey DecodeDosKey(std::string_view pending);

}  // namespace orvant
