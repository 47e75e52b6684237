// The search for another level already in newmap's slot, from the directory
// where it is sound, else in the scan's bytes.
#include "pwad/taken_slot.h"

#include <algorithm>
#include <cstdint>

#include "pwad/pwad_file.h"

namespace orvant {

TakenSlotSearch PlanTakenSlotSearch(const DirectoryRecord& directory, std::string_view oldmap,
                                    std::string_view newmap) {
    if (oldmap.empty() || newmap == oldmap) return {};
    TakenSlotSearch search{directory.sound, {}};
    // The plan holds either a directory or a name for the scan, not both; with neither set,
    // nothing is sought.
    if (!search.directory) search.scanSeeks = newmap;
    return search;
}

bool EntriesHoldName(std::string_view entries, std::string_view name) {
    const std::string entryName = EntryName(name);
    // The bound stops at a cut-off last entry, so substr yields a full name field each time; empty
    // entries give false.
    for (std::size_t at = EntryNameOffset; at + EntryNameSize <= entries.size(); at += DirectoryEntrySize) {
        if (entries.substr(at, EntryNameSize) == entryName) return true;
    }
    return false;
}

bool SlotTaken(const DirectoryRecord& directory, const TakenSlotSearch& search, std::string_view newmap,
               bool scanMetNewmap) {
    // An empty plan also lands here, and its empty scanSeeks makes the answer false whatever
    // scanMetNewmap says.
    if (!search.directory) return !search.scanSeeks.empty() && scanMetNewmap;
    const std::string entryName = EntryName(newmap);
    return std::any_of(directory.entries.begin(), directory.entries.end(),
                       [&entryName](const NotedEntry& entry) { return entry.name == entryName; });
}

TakenSlotSearch PlanTakenSlotSearch(const PwadFile& pwad, std::string_view oldmap, std::string_view newmap) {
    // Tested here as well so that a rename with nothing to seek does not read the directory.
    if (oldmap.empty() || newmap == oldmap) return {};
    return PlanTakenSlotSearch(ReadDirectoryRecord(pwad, false), oldmap, newmap);
}

bool SlotTaken(const PwadFile& pwad, const TakenSlotSearch& search, std::string_view newmap, bool scanMetNewmap) {
    // Without a directory in the plan the record is not looked at, so an empty one serves and the
    // file is not read again.
    if (!search.directory) return SlotTaken(DirectoryRecord{}, search, newmap, scanMetNewmap);
    return SlotTaken(ReadDirectoryRecord(pwad, true), search, newmap, scanMetNewmap);
}

}  // namespace orvant
