// The command line as DOS hands it over: one text, the PSP's command tail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvant {

// The PSP holds at most 126 bytes of the tail, ended by a CR.
inline constexpr std::size_t MostTailBytes = 126;

// The tail's words, as the arguments every other system's shell would hand
// over: the text up to its CR (or a zero byte, or its 126th byte) cut at each
// blank; runs of blanks and blanks at either end make no word. Quotes are
// bytes like any other: DOS gives them no meaning.
std::vector<std::string> TailArguments(std::string_view tail);

// The tail as this program's PSP holds it, its length byte obeyed (up to
// MostTailBytes).
std::string CommandTail();

}  // namespace orvant
