// The .gwa beside the PWAD: its GL markers found, checked again and written
// with the PWAD's names, all or none.
#include "pwad/gwa_file.h"

#include <algorithm>
#include <cstdint>

#include "base/trapped_failure.h"

namespace orvant {
namespace {

// Finds the renamed levels' GL markers in the .gwa beside the PWAD, turns them into writes and
// carries these out after the PWAD's own. The markers stand in the order of the level names given
// to FindGwaMarkers, and GwaWrites pairs them by position with the new names, so both lists must
// keep one order. WriteNamesWithGwa takes the PWAD's names back when the .gwa cannot be written.
constexpr std::string_view GwaExtension = "gwa";

// The offset of the name of the last entry named exactly name, zero-padded.
std::optional<FileOffset> LastEntryNamed(const PwadFile& file, const PwadDirectory& directory,
                                        std::string_view name) {
    const std::string entryName = EntryName(name);
    std::optional<FileOffset> last;
    for (FileOffset first = 0; first < directory.count; first += DirectoryEntriesPerRead) {
        const FileOffset count = std::min(DirectoryEntriesPerRead, directory.count - first);
        const std::string entries = ReadAt(file, directory.offset + first * DirectoryEntrySize,
                                           static_cast<std::size_t>(count * DirectoryEntrySize));
        for (FileOffset i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i * DirectoryEntrySize + EntryNameOffset);
            // The search goes on after a match, so of duplicates the later wins: with the name at
            // entries 3 and 9, the offset of 9 is returned.
            if (entries.compare(at, EntryNameSize, entryName) == 0) last = EntryNameAt(directory, first + i);
        }
    }
    return last;
}

}  // namespace

bool HoldsGlMarkers(const GwaFile& gwa) {
    return std::any_of(gwa.markers.begin(), gwa.markers.end(), [](const auto& marker) { return marker.has_value(); });
}

void FindGwaMarkers(GwaFile& gwa, const PwadFile& pwad, const std::vector<std::string>& levelNames) {
    const std::vector<SystemText> beside = FilesBeside(pwad.path, GwaExtension);
    // The markers stay empty on this and the other early returns, and GwaWrites then yields
    // nothing to write.
    if (beside.empty()) return;
    if (beside.size() > 1) {
        gwa.notes.push_back(Quoted(pwad) + " has " + std::to_string(beside.size()) +
                            " .gwa files beside it, told apart only by letter case; they were left as they were");
        return;
    }
    OpenPwadFile(gwa.file, beside.front(), true);
    const std::optional<PwadDirectory> directory = ReadSoundDirectory(gwa.file);
    if (!directory) {
        gwa.notes.push_back(Quoted(gwa.file) + " has a damaged directory; it was left as it was");
        return;
    }
    for (const std::string& level : levelNames) {
        const std::optional<FileOffset> at = LastEntryNamed(gwa.file, *directory, GlMarkerName(level));
        // A level without a marker still takes a place, which keeps the positions aligned: if only
        // the second of two levels has one, the list is none, marker, and GwaWrites uses
        // newNames[1].
        gwa.markers.push_back(at ? std::optional<GlMarker>(GlMarker{*at, GlMarkerName(level)}) : std::nullopt);
    }
    // A file that cannot be written matters only when it holds a marker to rename; otherwise the
    // run goes on.
    if (HoldsGlMarkers(gwa) && !gwa.file.writable) {
        FailToTrap(CauseOf("cannot write " + Quoted(gwa.file), gwa.file.refusal));
    }
}

std::vector<NameWrite> GwaWrites(const GwaFile& gwa, const std::vector<std::string>& newNames) {
    std::vector<NameWrite> writes;
    for (std::size_t i = 0; i < gwa.markers.size(); ++i) {
        // newNames needs at least as many names as there are markers. The old name travels with
        // each write.
        if (gwa.markers[i]) writes.push_back({gwa.markers[i]->offset, gwa.markers[i]->name, GlMarkerName(newNames[i])});
    }
    return writes;
}

void CheckGwaStillThere(const GwaFile& gwa) {
    for (const std::optional<GlMarker>& marker : gwa.markers) {
        if (marker && ReadAt(gwa.file, marker->offset, marker->name.size()) != marker->name) {
            FailToTrap("the GL marker in " + Quoted(gwa.file) + " changed since the scan");
        }
    }
    if (!StillSameFile(gwa.file)) FailToTrap(Quoted(gwa.file) + " no longer names the file that was read");
}

void WriteNamesWithGwa(const PwadLock& lock, const std::vector<NameWrite>& writes,
                       const std::optional<PwadLock>& gwaLock, const std::vector<NameWrite>& gwaWrites) {
    const PwadFile& pwad = lock.pwad;
    WriteNames(lock, writes);
    // The Try form brings a failure back here, where the PWAD can still be restored. No writes or
    // no lock counts as success.
    WriteFailure failure = gwaWrites.empty() || !gwaLock ? WriteFailure{} : TryWriteNames(*gwaLock, gwaWrites);
    if (failure.cause.empty()) {
        SettleRun();  // every name of both files is written
        return;
    }
    // The .gwa holds its old names again (or says what it holds): so must
    // the PWAD, the last name first.
    std::vector<NameWrite> back;
    // Each write is turned round, old bytes for new. Going backwards means that, if two writes
    // touched the same bytes, the first one's old bytes are put back last and remain.
    for (auto write = writes.rbegin(); write != writes.rend(); ++write) {
        back.push_back({write->offset, write->newBytes, write->oldBytes});
    }
    const WriteFailure putBack = TryWriteNames(lock, back);
    // The .gwa's failure stays the reported cause even when the PWAD cannot be restored; that
    // second failure is only added to the account of what was left behind.
    if (!putBack.cause.empty()) {
        const std::string left =
            "the new names could not be taken back out of " + Quoted(pwad) + " (" + putBack.cause + ")";
        FailToTrap(std::move(failure.cause), failure.aftermath.empty() ? left : failure.aftermath + "; " + left);
    }
    FailToTrap(std::move(failure.cause), std::move(failure.aftermath));
}

std::string GwaRenamedNote(const GwaFile& gwa) { return Quoted(gwa.file) + " renamed too"; }

}  // namespace orvant
