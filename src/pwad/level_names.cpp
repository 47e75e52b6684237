// The level names' tables: prefixes, number bytes, the packed form a listing
// keeps, and the names a rename accepts.
#include "pwad/level_names.h"

#include <algorithm>
#include <string>

#include "console/text_console.h"

namespace orvant {
namespace {

// E1M1 to E4M9, then MAP01 to MAP32.
constexpr std::array<std::string_view, 68> ValidLevelNames = {
    "E1M1",  "E1M2",  "E1M3",  "E1M4",  "E1M5",  "E1M6",  "E1M7",  "E1M8",  "E1M9",
    "E2M1",  "E2M2",  "E2M3",  "E2M4",  "E2M5",  "E2M6",  "E2M7",  "E2M8",  "E2M9",
    "E3M1",  "E3M2",  "E3M3",  "E3M4",  "E3M5",  "E3M6",  "E3M7",  "E3M8",  "E3M9",
    "E4M1",  "E4M2",  "E4M3",  "E4M4",  "E4M5",  "E4M6",  "E4M7",  "E4M8",  "E4M9",
    "MAP01", "MAP02", "MAP03", "MAP04", "MAP05", "MAP06", "MAP07", "MAP08",
    "MAP09", "MAP10", "MAP11", "MAP12", "MAP13", "MAP14", "MAP15", "MAP16",
    "MAP17", "MAP18", "MAP19", "MAP20", "MAP21", "MAP22", "MAP23", "MAP24",
    "MAP25", "MAP26", "MAP27", "MAP28", "MAP29", "MAP30", "MAP31", "MAP32",
};

}  // namespace

// Reverses PackLevelName: the first packed byte picks the prefix, and the number bytes are copied
// unchecked, so a name like MAPIN comes back whole.
std::string NameText(const LevelName& name) {
    if (name.packed[0] == PackedMapPrefix) return std::string(MapPrefix) + name.packed[1] + name.packed[2];
    // Packed 2, '5', 0 gives '1' + 2 = '3' and so E3M5; the zero filler in the third byte is left
    // out. The cast is needed because the sum is an int, which the braces would refuse to narrow.
    return std::string{'E', static_cast<char>('1' + name.packed[0]), 'M', name.packed[1]};
}

bool IsValidLevelName(std::string_view word) {
    // Views compare by length and bytes, so "map01", "E1M10" and "MAP33" all fail.
    return std::find(ValidLevelNames.begin(), ValidLevelNames.end(), word) != ValidLevelNames.end();
}

bool CheckLevelNames(Console& console, std::string_view oldmap, std::string_view newmap) {
    // With both names invalid, only oldmap is reported, as the loop returns at the first.
    for (const std::string_view word : {oldmap, newmap}) {
        if (!IsValidLevelName(word)) {
            PrintLine(console, "Error: Invalid DOOM / DOOM 2 level \"" + std::string(word) + "\"");
            return false;
        }
    }
    return true;
}

}  // namespace orvant
