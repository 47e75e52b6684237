// The swap (--swap): two levels of one PWAD trade slots, their GL markers
// with them. It reads as the user meets it: the levels found, the question
// across games, the names checked again under the lock, the one write of all
// four names, all or none, and what is told after it.
#include "pwad/level_swap.h"

#include <optional>
#include <string>
#include <vector>

#include "base/trapped_failure.h"
#include "console/text_console.h"
#include "pwad/gl_marker.h"
#include "pwad/gwa_file.h"
#include "pwad/info_lumps.h"
#include "pwad/level_names.h"
#include "pwad/level_rename.h"
#include "pwad/level_report.h"
#include "pwad/marker_scan.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {

// One of the two levels: its marker as the scan found it, and its GL marker,
// found before the question so that the check after it sees any change made
// while it waited, as a rename's does.
struct SwappedLevel {
    ScanResult marker;
    GlMarkerSearch gl;
};

// A marker's name write: the other level's name over this one's, its old
// bytes read under the lock.
NameWrite MarkerWrite(const PwadFile& pwad, const ScanResult& marker, std::string_view newName) {
    const std::string bytes = BytesToWrite(KindOfName(FoundName(marker)), newName);
    const FileOffset at = marker.windowOffset + 1;
    return {at, ReadAt(pwad, at, bytes.size()), bytes};
}

// Two markers whose written bytes would reach into each other (an ExMy
// marker given a MAPxx name writes one byte past its old name) are not
// swapped: the second write would spoil the first.
void CheckMarkersApart(const PwadFile& pwad, const NameWrite& one, const ScanResult& other) {
    const FileOffset otherStart = other.windowOffset;  // its zero byte
    const FileOffset otherEnd =
        other.windowOffset + static_cast<FileOffset>(other.windowBytes.size() + other.numberBytes.size());
    const FileOffset end = one.offset + static_cast<FileOffset>(one.newBytes.size());
    if (one.offset < otherEnd && otherStart < end) {
        FailToTrap("the two level markers in " + Quoted(pwad) + " overlap");
    }
}

// The write: under the lock (a lock another program holds is told and waited
// for), the four names and the file checked again, then each marker takes the
// other's name and each GL marker follows its level, all four or none, by the
// procedure that writes a rename's, with the same put-back. The .gwa beside
// the PWAD, where it holds either level's GL marker, is locked, checked again
// and written in the same step.
void WriteSwapUnderLock(Console& console, const PwadFile& pwad, const SwappedLevel& first,
                        const SwappedLevel& second, const GwaFile& gwa) {
    const PwadLock lock(console, pwad);
    std::optional<PwadLock> gwaLock;
    if (HoldsGlMarkers(gwa)) gwaLock.emplace(console, gwa.file);
    CheckNamesStillThere(pwad, first.marker, first.gl.marker);
    CheckNamesStillThere(pwad, second.marker, second.gl.marker);
    if (gwaLock) CheckGwaStillThere(gwa);
    const std::string name1 = FoundName(first.marker);
    const std::string name2 = FoundName(second.marker);
    std::vector<NameWrite> writes = {MarkerWrite(pwad, first.marker, name2), MarkerWrite(pwad, second.marker, name1)};
    CheckMarkersApart(pwad, writes[0], second.marker);
    CheckMarkersApart(pwad, writes[1], first.marker);
    if (first.gl.marker) writes.push_back({first.gl.marker->offset, first.gl.marker->name, GlMarkerName(name2)});
    if (second.gl.marker) writes.push_back({second.gl.marker->offset, second.gl.marker->name, GlMarkerName(name1)});
    WriteNamesWithGwa(lock, writes, gwaLock, GwaWrites(gwa, {name2, name1}));
}

}  // namespace

int SwapLevels(Console& console, const ScanOutput& scan, std::string_view nameWad, std::string_view level1,
               std::string_view level2, const PwadFile& pwad, const DirectoryRecord& directory) {
    const bool itself = level1 == level2;
    const bool missing1 = !scan.result.found;
    const bool missing2 = !itself && !scan.newmapMarker.found;
    if (missing1 || missing2) {
        if (missing1) ReportMissingLevel(console, nameWad, level1);
        if (missing2) ReportMissingLevel(console, nameWad, level2);
        return ExitFailure;
    }
    PrintLine(console, "");
    PrintLine(console, "Original levels " + std::string(level1) + " " + std::string(level2));
    if (itself) {
        PrintLine(console, "Unchanged: " + std::string(level1) + " swapped with itself");
        return ExitSuccess;
    }
    const SwappedLevel first{scan.result, FindLevelsGlMarker(pwad, directory, scan.result)};
    const SwappedLevel second{scan.newmapMarker, FindLevelsGlMarker(pwad, directory, scan.newmapMarker)};
    GwaFile gwa;
    FindGwaMarkers(gwa, pwad, {std::string(level1), std::string(level2)});
    // Both slots are held by definition: only a change of game is asked about.
    const LevelKind kind1 = KindOfName(level1);
    if (kind1 != KindOfName(level2) && !ConfirmChange(console, WarningPhrase(kind1, false, level2), nameWad, level2)) {
        return ExitFailure;
    }
    // As after a rename, the info lumps still give each slot its settings:
    // read before the write, so that after it only what is known is told.
    std::vector<std::string> notes = InfoLumpNotes(pwad, directory, level1, level2);
    // Nothing is written unless every line so far has reached standard output.
    DeliverOutput(console);
    WriteSwapUnderLock(console, pwad, first, second, gwa);
    PrintLine(console, "Swapped to " + std::string(level2) + " " + std::string(level1));
    NoteGwa(console, gwa);
    for (const SwappedLevel* level : {&first, &second}) {
        if (!level->gl.leftAlone.empty()) console.causes.push_back(level->gl.leftAlone);
    }
    for (std::string& note : notes) console.causes.push_back(std::move(note));
    return ExitSuccess;
}

}  // namespace orvant
