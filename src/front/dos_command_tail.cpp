// The PSP's command tail made into the arguments the program reads.
#include "front/dos_command_tail.h"

#include "base/dos_calls.h"
#include "base/dos_runtime.h"

namespace orvant {

std::vector<std::string> TailArguments(std::string_view tail) {
    tail = tail.substr(0, MostTailBytes);
    // The length 2 is given because a view made from the literal alone would stop at its zero
    // byte.
    const auto end = tail.find_first_of(std::string_view("\r\0", 2));
    if (end != std::string_view::npos) tail = tail.substr(0, end);
    std::vector<std::string> arguments;
    for (std::size_t at = 0; at < tail.size();) {
        const auto blank = tail.find(' ', at);
        const auto wordEnd = blank == std::string_view::npos ? tail.size() : blank;
        // In "a  b" the second blank is found at once, so wordEnd equals at and no word is made.
        if (wordEnd > at) arguments.emplace_back(tail.substr(at, wordEnd - at));
        at = wordEnd + 1;
    }
    return arguments;
}

std::string CommandTail() {
    const std::uint16_t psp = PspSegment();
    const std::size_t length = FarByte(psp, CommandTailLength);
    std::string tail;
    // The length byte can say up to 255, so the second test stops the reading at the tail's limit.
    for (std::size_t i = 0; i < length && i < MostTailBytes; ++i) {
        tail += static_cast<char>(FarByte(psp, static_cast<std::uint16_t>(CommandTailBytes + i)));
    }
    return tail;
}

}  // namespace orvant
