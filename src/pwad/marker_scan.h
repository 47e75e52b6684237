// Finds level markers by their bytes: a zero byte followed by E1M, E2M, E3M,
// E4M (one number byte) or MAP (two number bytes), searched with a four-byte
// window that slides from offset L - 5 down to 0. The four bytes FF 0C 00 00
// in the window end the search early.
//
// Where the PWAD's directory is sound (gl_marker.h), it is what every game
// reads, and the search keeps to it: a marker whose name is not the name of
// one of its entries is no level's (a stale copy of an old directory, a
// lump's own bytes), and is passed over as other bytes are; and the stop
// bytes end the search only below the directory's start, since inside an
// entry they are a lump's offset or size, and above the directory they
// would hide its levels. Where it is damaged, the bytes alone decide.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "pwad/gl_marker.h"
#include "pwad/level_names.h"
#include "pwad/scan_spinner.h"

namespace orvant {

struct Console;
struct PwadFile;

struct FoundLevels {
    // names[0] is the marker nearest the end of the file. Kept in blocks, so
    // that growing never holds the old and the new copy of all names at once.
    std::deque<LevelName> names;
};

struct ScanResult {
    bool found = false;            // stopped at the marker of oldmap
    FileOffset windowOffset = 0; // where the window stood then: the marker's zero byte
    std::string windowBytes;       // the zero byte and the prefix
    std::string numberBytes;       // the one or two bytes after the prefix
    // The window of the next level's marker after it in the file (one whose
    // number bytes are digits), where the scan met one; -1: none.
    FileOffset nextLevelAt = -1;
};

struct ScanOutput {
    ScanResult result;
    FoundLevels foundLevels;      // filled by a listing only (oldmap empty)
    bool newmapMet = false;       // a marker named newmap was met, when one was sought
    ScanResult newmapMarker;      // the first one met, nearest the end: a swap's second level
    FileOffset spinnerSteps = 0; // windows whose step ran to its end
    // Markers' bytes passed over where the directory is sound, their names
    // no entry's; and whether the scan ended before the file's start (it
    // found what it sought, or met the stop bytes), so that there may be
    // more below.
    FileOffset namesOutsideDirectory = 0;
    bool endedEarly = false;
    // Where a read of the file failed, the cause, and the scan ended there
    // (ScanLevelMarkers takes it to the trap); else empty.
    std::string failure;
};

// Looks at window offsets from L - 5 down to 0. With oldmap empty, records
// every marker; otherwise stops at the first marker named oldmap. With a
// newmap (not oldmap) to seek too, it goes on past that marker, as a listing
// would, until it has also met a marker named newmap, wherever that stands,
// or the scan's end: one scan of the file at most, so that finding whether a
// rename's slot is taken costs no more than a listing.
// directory: the PWAD's, where it is sound.
ScanOutput ScanLevelMarkers(Console& console, const PwadFile& pwad, const std::optional<PwadDirectory>& directory,
                            std::string_view oldmap, std::string_view newmap = {});

// The names of every marker, as a listing records them, with nothing shown:
// no "Scanning", no spinner, no cursor moved; a read that fails is the
// output's failure, for the listing to go on with its next file.
ScanOutput ScanLevelMarkersQuietly(const PwadFile& pwad, const std::optional<PwadDirectory>& directory);

// What a scan says of ORVANT_SCAN_FILTER when it names no filter that runs
// here (empty when it names one, or is unset): the quiet scan leaves it to
// its caller to tell once.
const std::string& ScanFilterNote();

}  // namespace orvant
