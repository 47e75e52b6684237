// Finds level markers by their bytes alone: a zero byte followed by E1M, E2M,
// E3M, E4M (one number byte) or MAP (two number bytes), searched with a
// four-byte window that slides from offset L - 5 down to 0. The four bytes
// FF 0C 00 00 in the window end the search early.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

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
    std::int64_t windowOffset = 0; // where the window stood then: the marker's zero byte
    std::string windowBytes;       // the zero byte and the prefix
    std::string numberBytes;       // the one or two bytes after the prefix
};

struct ScanOutput {
    ScanResult result;
    FoundLevels foundLevels;      // filled by a listing only (oldmap empty)
    bool newmapMet = false;       // a marker named newmap was met, when one was sought
    ScanResult newmapMarker;      // the first one met, nearest the end: a swap's second level
    std::int64_t spinnerSteps = 0; // windows whose step ran to its end
};

// Looks at window offsets from L - 5 down to 0. With oldmap empty, records
// every marker; otherwise stops at the first marker named oldmap. With a
// newmap (not oldmap) to seek too, it goes on past that marker, as a listing
// would, until it has also met a marker named newmap, wherever that stands,
// or the scan's end: one scan of the file at most, so that finding whether a
// rename's slot is taken costs no more than a listing.
ScanOutput ScanLevelMarkers(Console& console, const PwadFile& pwad, std::string_view oldmap,
                            std::string_view newmap = {});

// The names of every marker, as a listing records them, with nothing shown:
// no "Scanning", no spinner, no cursor moved.
FoundLevels ScanLevelMarkersQuietly(const PwadFile& pwad);

// What a scan says of ORVANT_SCAN_FILTER when it names no filter that runs
// here (empty when it names one, or is unset): the quiet scan leaves it to
// its caller to tell once.
const std::string& ScanFilterNote();

}  // namespace orvant
