// The arguments made into the command words the program reads and shows.
#include "front/command_words.h"

#include "base/ascii_case.h"

namespace orvant {
namespace {

// The end of the words: a CR or a zero byte, as in a typed command line.
template <class Text>
typename Text::size_type WordsEndIn(const Text& argument) {
    for (typename Text::size_type i = 0; i < argument.size(); ++i) {
        if (argument[i] == '\r' || argument[i] == '\0') return i;
    }
    // npos also works as a count: callers pass the result to substr(0, end), which then keeps the
    // whole argument.
    return Text::npos;
}

template <class Text>
Text WithoutEndBlanks(const Text& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == Text::npos) return {};
    // For " ab " first is 1 and the last non-blank is 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

template <class Text>
std::vector<Text> ArgumentWords(const std::vector<Text>& arguments) {
    std::vector<Text> words;
    for (const Text& argument : arguments) {
        const auto end = WordsEndIn(argument);
        Text word = WithoutEndBlanks(argument.substr(0, end));
        // The arguments "", "a", "", "b" give the words "a", "", "b": once a word is held, an
        // empty one keeps its place so that later slots do not shift.
        if (!word.empty() || !words.empty()) words.push_back(std::move(word));
        if (end != Text::npos) break;
    }
    return words;
}

template std::vector<std::string> ArgumentWords(const std::vector<std::string>&);
template std::vector<std::wstring> ArgumentWords(const std::vector<std::wstring>&);

template <class Text>
Text NameArgument(const std::vector<Text>& arguments) {
    for (const Text& argument : arguments) {
        const auto end = WordsEndIn(argument);
        Text name = argument.substr(0, end);
        // The trimmed copy only decides whether this is the first word, by the same test as in
        // ArgumentWords; the text returned keeps its blanks.
        if (!WithoutEndBlanks(name).empty()) return name;
        if (end != Text::npos) break;
    }
    return {};
}

template std::string NameArgument(const std::vector<std::string>&);
template std::wstring NameArgument(const std::vector<std::wstring>&);

CommandWords ReadCommandWords(const std::vector<std::string>& arguments) {
    CommandWords result;
    for (const std::string& word : ArgumentWords(arguments)) result.words.push_back(UpperCased(word));
    return result;
}

std::string_view WordAt(const CommandWords& words, int slot) {
    // The test for slots below 1 comes first, since the cast would turn a negative slot into a
    // huge number. The view returned points into words.
    if (slot < 1 || static_cast<std::size_t>(slot) > words.words.size()) return {};
    return words.words[static_cast<std::size_t>(slot - 1)];
}

}  // namespace orvant
