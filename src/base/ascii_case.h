// ASCII's letter case, the one the tool folds (level names, the words of the
// command line, the info lumps' text, file names looked up): a to z are
// upper-cased, and no other byte changes.
#pragma once

#include <string>
#include <string_view>

namespace orvant {

constexpr char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text with a to z turned into upper case; no other byte changes.
inline std::string UpperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = UpperCase(c);
    return upper;
}

}  // namespace orvant
