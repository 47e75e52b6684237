// Two levels of one PWAD trading slots: each marker takes the other's name,
// and each level's GL marker follows its level.
#pragma once

#include <string_view>

namespace orvant {

struct Console;
struct PwadFile;
struct ScanOutput;
struct DirectoryRecord;

// Ends a swap run after the scan for level1 and level2 (both valid level
// names): the line for each level the PWAD lacks; or the two levels found,
// the question when they belong to different games, the four names written
// under one lock, all or none, and the levels' new names. A level swapped
// with itself changes nothing. Returns the exit status.
int SwapLevels(Console& console, const ScanOutput& scan, std::string_view nameWad, std::string_view level1,
               std::string_view level2, const PwadFile& pwad, const DirectoryRecord& directory);

}  // namespace orvant
