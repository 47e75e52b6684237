// The end of every run whose scan did not stop at the marker of oldmap: the
// list of levels, or the line saying the PWAD lacks one.
#pragma once

#include <string>
#include <string_view>

namespace orvant {

struct Console;
struct FoundLevels;
struct PwadFile;
struct ScanOutput;

// Prints the report; returns the exit status. A listing succeeds with or
// without levels; a rename whose level is missing fails.
int ReportLevels(Console& console, const FoundLevels& foundLevels, std::string_view nameWad,
                 std::string_view oldmap);

// The line for standard error where the scan passed over names like level
// markers outside the PWAD's sound directory: "\"s.wad\" holds 3 names like
// level markers outside its directory (a stale copy?); they are no levels and
// were left alone" ("at least 3" where the scan ended before the file's
// start). Empty where it passed over none.
std::string OutsideDirectoryNote(const PwadFile& pwad, const ScanOutput& scan);

}  // namespace orvant
