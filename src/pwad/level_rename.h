// The one write the program ever makes: a new name over one level marker.
#pragma once

#include <string_view>

namespace orvant {

struct Console;
struct PwadFile;
struct ScanResult;

// Shows the marker found, asks when the change crosses games, or when
// another level already holds newmap (slotTaken, taken_slot.h) and the keys
// come from a terminal, writes newmap over the marker's name and reports it.
// Then, on standard error: a taken slot that was not asked about, and the
// info lumps that still name either slot (info_lumps.h). Returns the exit
// status.
int RenameLevel(Console& console, const ScanResult& scan, std::string_view nameWad,
                std::string_view newmap, const PwadFile& pwad, bool slotTaken);

}  // namespace orvant
