// Turns the bytes a terminal sends for a key into the key as the program
// reads it: one byte for a key with a character code, or a zero byte and the
// key's DOS scan code for the function, cursor and editing keys and for Alt
// with a letter or digit.
//
// On Windows the keys arrive as console key events, already turned into DOS
// keys (windows_console_calls.h); the Windows console file defines DecodeKey
// to take them off the queue one key at a time.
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
DecodedKey DecodeKey(std::string_view pending, bool moreMayCome);

}  // namespace orvant
