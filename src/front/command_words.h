// The command line as one cleaned text, and that text cut into words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvant {

// Word slots the program reads; slots count from 1.
inline constexpr int NameWadSlot = 1;
inline constexpr int OldMapSlot = 2;
inline constexpr int NewMapSlot = 3;

struct CommandWords {
    std::vector<std::string> words;  // every word of the text, in order; none dropped
};

// The command line with its leading blanks skipped and cut at the first CR or
// zero byte, letter case kept: what the user typed.
std::string CleanCommandLine(std::string_view commandLine);

// CleanCommandLine with a to z turned into upper case.
std::string ReadCommandText(std::string_view commandLine);

// Cuts at every blank: n blanks give n + 1 words, empty ones included.
CommandWords SplitCommandWords(std::string_view commandText);

// The word in a slot, or the empty string for a slot the text did not fill.
std::string_view WordAt(const CommandWords& words, int slot);

// How the arguments the system hands over, already split, become one line.
std::string JoinArguments(const std::vector<std::string_view>& arguments);

}  // namespace orvant
