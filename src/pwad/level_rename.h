// The one write the program ever makes: a new name over one level marker.
#pragma once

#include <string_view>

namespace orvant {

struct Console;
struct PwadFile;
struct ScanResult;

// Shows the marker found, asks when the change crosses games, writes newmap
// over the marker's name and reports it. Returns the exit status.
int RenameLevel(Console& console, const ScanResult& scan, std::string_view nameWad,
                std::string_view newmap, const PwadFile& pwad);

}  // namespace orvant
