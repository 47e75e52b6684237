// The search for another level already in newmap's slot, from the directory
// where it is sound, else in the scan's bytes.
#include "pwad/taken_slot.h"

#include <algorithm>
#include <cstdint>

#include "pwad/pwad_file.h"

namespace orvant {
namespace {

// The directory is read this many entries (64 KiB) at a time: a PWAD may
// have many thousands of them.
constexpr std::int64_t EntriesPerRead = 4096;

}  // namespace

TakenSlotSearch PlanTakenSlotSearch(const PwadFile& pwad, std::string_view oldmap, std::string_view newmap) {
    if (oldmap.empty() || newmap == oldmap) return {};
    TakenSlotSearch search{SoundDirectory(ReadAt(pwad, 0, WadHeaderSize), Length(pwad)), {}};
    if (!search.directory) search.scanSeeks = newmap;
    return search;
}

bool EntriesHoldName(std::string_view entries, std::string_view name) {
    const std::string entryName = EntryName(name);
    for (std::size_t at = EntryNameOffset; at + EntryNameSize <= entries.size(); at += DirectoryEntrySize) {
        if (entries.substr(at, EntryNameSize) == entryName) return true;
    }
    return false;
}

bool SlotTaken(const PwadFile& pwad, const TakenSlotSearch& search, std::string_view newmap, bool scanMetNewmap) {
    if (!search.directory) return !search.scanSeeks.empty() && scanMetNewmap;
    const PwadDirectory& directory = *search.directory;
    for (std::int64_t first = 0; first < directory.count; first += EntriesPerRead) {
        const std::int64_t count = std::min(EntriesPerRead, directory.count - first);
        const std::string entries = ReadAt(pwad, directory.offset + first * DirectoryEntrySize,
                                           static_cast<std::size_t>(count * DirectoryEntrySize));
        if (EntriesHoldName(entries, newmap)) return true;
    }
    return false;
}

}  // namespace orvant
