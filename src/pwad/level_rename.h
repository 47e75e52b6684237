// The one write the program ever makes: a new name over one level marker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pwad/gl_marker.h"
#include "pwad/gwa_file.h"
#include "pwad/level_names.h"
#include "pwad/marker_scan.h"

namespace orvant {

struct Console;
struct PwadFile;

// What the warning says of the PWAD: the game of the marker found, when the
// change crosses games (crossedFrom), and that another level holds newmap,
// when one does; both in one phrase when both hold.
std::string WarningPhrase(std::optional<LevelKind> crossedFrom, bool slotTaken, std::string_view newmap);

// Prints the warning (WarningPhrase) and the question, waits for one key,
// and says whether it was Y or y.
bool ConfirmChange(Console& console, std::string_view gamePhrase, std::string_view nameWad,
                   std::string_view newmap);

// The GL marker of the level whose marker the scan found (gl_marker.h): from
// the directory's entries where it is sound; where it is damaged, by its
// bytes after the level's marker, and where none or several stand there, the
// line that says its GL nodes were left as they were.
GlMarkerSearch FindLevelsGlMarker(const PwadFile& pwad, const DirectoryRecord& directory, const ScanResult& scan);

// One of a swap's two levels: its marker as the scan found it, and its GL
// marker as found before the question.
struct SwappedLevel {
    ScanResult marker;
    GlMarkerSearch gl;
};

// A swap's write: each of the two markers found takes the other's name, and
// the GL marker of each level, where it has one, follows its level. Under
// the rename's lock (PwadLock: a lock held by another program is told and
// waited for), all four names (and the file) re-checked first; all four
// names or none, through WriteNames, whose failure goes to the trap and says
// what the file may hold when the old names cannot all be put back.
// The .gwa beside the PWAD, where it holds either level's GL marker, is
// locked, checked again and written in the same step (gwa_file.h).
void SwapNamesUnderLock(Console& console, const PwadFile& pwad, const SwappedLevel& first,
                        const SwappedLevel& second, const GwaFile& gwa);

// After a rename's or a swap's write, on standard error: the .gwa written
// too, or left as it was and why.
void NoteGwa(Console& console, const GwaFile& gwa);

// Shows the marker found, asks when the change crosses games, or when
// another level already holds newmap (slotTaken, taken_slot.h) and the keys
// come from a terminal, writes newmap over the marker's name and reports it.
// Then, on standard error: a taken slot that was not asked about, and the
// info lumps that still name either slot (info_lumps.h). Returns the exit
// status.
// directory: the run's record of it, read with its entries.
int RenameLevel(Console& console, const ScanResult& scan, std::string_view nameWad,
                std::string_view newmap, const PwadFile& pwad, const DirectoryRecord& directory, bool slotTaken);

}  // namespace orvant
