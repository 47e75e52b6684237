#include "front/command_words.h"

namespace orvant {

std::string CleanCommandLine(std::string_view commandLine) {
    const auto start = commandLine.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    const auto text = commandLine.substr(start);
    return std::string(text.substr(0, text.find_first_of(std::string_view("\r\0", 2))));
}

std::string ReadCommandText(std::string_view commandLine) {
    std::string text = CleanCommandLine(commandLine);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

CommandWords SplitCommandWords(std::string_view commandText) {
    CommandWords result;
    std::size_t wordStart = 0;
    for (;;) {
        const auto blank = commandText.find(' ', wordStart);
        result.words.emplace_back(commandText.substr(wordStart, blank - wordStart));
        if (blank == std::string_view::npos) return result;
        wordStart = blank + 1;
    }
}

std::string_view WordAt(const CommandWords& words, int slot) {
    if (slot < 1 || static_cast<std::size_t>(slot) > words.words.size()) return {};
    return words.words[static_cast<std::size_t>(slot - 1)];
}

std::string JoinArguments(const std::vector<std::string_view>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += arguments[i];
    }
    return line;
}

}  // namespace orvant
