// Whether a rename would leave two levels of one name in the PWAD: another
// level already in newmap's slot, which games would play in its place (they
// play the one nearest the end of the file), so that one of the two could
// no longer be reached.
//
// Engines find levels by the directory, so where it is sound (gl_marker.h)
// its entries tell: one whose name is exactly newmap, zero-padded. Where it
// is not, the rename's scan looks for newmap's marker too, by the bytes, as a
// listing sees them, in the same one pass over the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pwad/gl_marker.h"

namespace orvant {

struct PwadFile;

struct TakenSlotSearch {
    std::optional<PwadDirectory> directory;  // sound: its entries tell
    std::string scanSeeks;                   // else what the scan seeks besides oldmap; empty: nothing
};

// Decided once, before the scan, from the run's record of the directory.
// Nothing is sought when newmap is oldmap: the only level of that name the
// rename touches is the one it leaves there.
TakenSlotSearch PlanTakenSlotSearch(const DirectoryRecord& directory, std::string_view oldmap,
                                    std::string_view newmap);

// After the scan: whether another level holds newmap, from the directory's
// entries (the record's, read with its entries) where the plan has it, else
// from whether the scan met newmap's marker.
bool SlotTaken(const DirectoryRecord& directory, const TakenSlotSearch& search, std::string_view newmap,
               bool scanMetNewmap);

// The same for a caller without a record: each reads the directory itself,
// through ReadAt, so a read the system reports failed goes to the error trap.
TakenSlotSearch PlanTakenSlotSearch(const PwadFile& pwad, std::string_view oldmap, std::string_view newmap);
bool SlotTaken(const PwadFile& pwad, const TakenSlotSearch& search, std::string_view newmap, bool scanMetNewmap);

// Whether any of the entries (whole 16-byte entries) is named exactly
// name, zero-padded.
bool EntriesHoldName(std::string_view entries, std::string_view name);

}  // namespace orvant
