// The PSP's command tail made into the arguments the program reads.
#include "front/dos_command_tail.h"

namespace orvant {

std::vector<std::string> TailArguments(std::string_view tail) {
    tail = tail.substr(0, MostTailBytes);
    const auto end = tail.find_first_of(std::string_view("\r\0", 2));
    if (end != std::string_view::npos) tail = tail.substr(0, end);
    std::vector<std::string> arguments;
    for (std::size_t at = 0; at < tail.size();) {
        const auto blank = tail.find(' ', at);
        const auto wordEnd = blank == std::string_view::npos ? tail.size() : blank;
        if (wordEnd > at) arguments.emplace_back(tail.substr(at, wordEnd - at));
        at = wordEnd + 1;
    }
    return arguments;
}

}  // namespace orvant
