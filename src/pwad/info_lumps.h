// The lumps that give levels their settings by slot: UMAPINFO, MAPINFO,
// ZMAPINFO and EMAPINFO. An entry in one of them names its slot
// (`MAP MAP01 { levelname = ... next = "MAP02" }`, `map MAP01 "title"`,
// `[MAP01]`), so a level renamed to another slot leaves its title, music,
// sky and next level behind, and takes those of its new slot. The rename
// changes nothing in them; it says which of them name either slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvant {

struct PwadFile;

inline constexpr std::array<std::string_view, 4> InfoLumpNames = {"UMAPINFO", "MAPINFO", "ZMAPINFO", "EMAPINFO"};

// Finds a name as a word in a text read piece by piece: a match in any
// letter case (a to z) with no letter, digit or underscore right before or
// after it. A piece may end in the middle of the name.
struct WordSearch {
    std::string name;     // upper case
    std::string carried;  // the end of the pieces so far, which a match may still begin in
    bool atStart = true;  // nothing before carried: the text's start
    bool found = false;
};

WordSearch StartWordSearch(std::string_view name);
void SearchPiece(WordSearch& search, std::string_view piece);
// The end of the text: a match that reaches it has no byte after it.
void EndWordSearch(WordSearch& search);

// Whether text names name as a word: the whole text as one piece.
bool NamesAsWord(std::string_view text, std::string_view name);

// One line a lump, for standard error, for each lump of those names in the
// directory whose text names oldmap or newmap as a word, in directory order:
// "UMAPINFO still names MAP01 (its title, music and next level go with the
// slot, not the level)". Entries of one name that point at the same bytes
// are one lump, told at the first of them; the bytes are read once however
// many entries point at them. None when the directory is not sound
// (gl_marker.h); a lump that lies outside the file, or whose bytes cannot be
// read, gets no line. No read of it goes to the trap: the rename is done by
// then (and memory running out here leaves the run a success: SettleRun).
std::vector<std::string> InfoLumpNotes(const PwadFile& pwad, std::string_view oldmap, std::string_view newmap);

// The same from the run's record of the directory (read with its entries).
struct DirectoryRecord;
std::vector<std::string> InfoLumpNotes(const PwadFile& pwad, const DirectoryRecord& directory, std::string_view oldmap,
                                       std::string_view newmap);

}  // namespace orvant
