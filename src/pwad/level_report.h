// The end of every run whose scan did not stop at the marker of oldmap: the
// list of levels, or the line saying the PWAD lacks one.
#pragma once

#include <string_view>

namespace orvant {

struct Console;
struct FoundLevels;

// Prints the report; returns the exit status. A listing succeeds with or
// without levels; a rename whose level is missing fails.
int ReportLevels(Console& console, const FoundLevels& foundLevels, std::string_view nameWad,
                 std::string_view oldmap);

}  // namespace orvant
