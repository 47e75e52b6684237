// The arguments the program is started with, made into its command words.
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
    std::vector<std::string> words;  // every word, in order, a to z in upper case; none dropped
};

// The words of the arguments, letter case kept: each argument is one word, in
// its slot, so a path with blanks in it is one word. Blanks inside an argument
// stay; blanks at its ends are dropped. Empty and all-blank arguments before
// the first word are dropped, as a typed command line drops its leading
// blanks; a later one is an empty word in its slot. The words end at the
// first CR or zero byte: the word that holds it is cut there and none follows.
// For bytes (std::string) and for Windows' UTF-16 (std::wstring) alike.
template <class Text>
std::vector<Text> ArgumentWords(const std::vector<Text>& arguments);

// The argument that gives the name.wad word, as it came, for the PWAD to be
// opened by: blanks at its ends are kept (both systems keep them in file
// names), and only the end of the words (a CR or zero byte) cuts it. Empty
// when no argument gives a word.
template <class Text>
Text NameArgument(const std::vector<Text>& arguments);

// ArgumentWords upper-cased: the words the program reads and shows.
CommandWords ReadCommandWords(const std::vector<std::string>& arguments);

// The word in a slot, or the empty string for a slot the arguments did not fill.
std::string_view WordAt(const CommandWords& words, int slot);

}  // namespace orvant
