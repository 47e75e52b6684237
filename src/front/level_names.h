// The 68 names of real DOOM and DOOM 2 levels, and the check that a rename
// only ever looks for and writes one of them.
#pragma once

#include <array>
#include <string_view>

namespace orvant {

struct Console;

// E1M1 to E4M9, then MAP01 to MAP32.
extern const std::array<std::string_view, 68> ValidLevelNames;

// Exact: same length, same bytes; no trimming or case folding.
bool IsValidLevelName(std::string_view word);

// Prints the message for the first invalid name and returns false; true when
// both names are valid.
bool CheckLevelNames(Console& console, std::string_view oldmap, std::string_view newmap);

}  // namespace orvant
