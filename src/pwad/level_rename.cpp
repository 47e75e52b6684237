// The rename: the question, the one write of a new name over a level marker
// (with the GL marker's), made under the lock, and what is told after it;
// and what the swap (level_swap.cpp) shares of it: the question, the bytes
// a name writes, the check again before the write.
#include "pwad/level_rename.h"

#include <optional>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "base/trapped_failure.h"
#include "pwad/gl_marker.h"
#include "pwad/gwa_file.h"
#include "pwad/info_lumps.h"
#include "pwad/level_names.h"
#include "pwad/marker_scan.h"
#include "pwad/pwad_file.h"

namespace orvant {

// A four-byte name that replaces a five-byte one gets a zero byte after it,
// so that the marker reads exactly as the new name and not as the new name
// with the old last digit behind it.
std::string BytesToWrite(LevelKind oldKind, std::string_view newmap) {
    std::string bytes(newmap);
    if (bytes.size() < LevelNameSize(oldKind)) bytes.resize(LevelNameSize(oldKind), '\0');
    return bytes;
}

std::string FoundName(const ScanResult& scan) { return scan.windowBytes.substr(1) + scan.numberBytes; }

// Where the directory is sound, its entries tell; where it is damaged, the
// bytes after the level's marker, up to the next level's, or the file's end.
GlMarkerSearch FindLevelsGlMarker(const PwadFile& pwad, const DirectoryRecord& directory, const ScanResult& scan) {
    const std::string levelName = FoundName(scan);
    if (directory.sound) {
        const auto offset = FindGlMarker(directory, scan.windowOffset + 1, levelName);
        if (!offset) return {};
        return {GlMarker{*offset, GlMarkerName(levelName)}, {}};
    }
    const FileOffset from =
        scan.windowOffset + static_cast<FileOffset>(scan.windowBytes.size() + scan.numberBytes.size());
    const FileOffset to = scan.nextLevelAt >= 0 ? scan.nextLevelAt : Length(pwad);
    const std::vector<FileOffset> found = FindGlMarkerBytes(pwad, from, to, levelName);
    if (found.size() == 1) return {GlMarker{found[0], GlMarkerName(levelName)}, {}};
    const std::string glName = "GL_" + levelName;
    return {std::nullopt, Quoted(pwad) + " has a damaged directory and " +
                              (found.empty() ? "no " + glName + " marker" : "several " + glName + " markers") +
                              " after its " + levelName + " marker; its GL nodes, if any, were left as they were"};
}

// The question can wait for minutes while another program rewrites,
// truncates, replaces or deletes the file. The writes go ahead only where the
// marker, and the GL marker where there is one, still stand, in the file that
// the path still names.
void CheckNamesStillThere(const PwadFile& pwad, const ScanResult& scan, const std::optional<GlMarker>& gl) {
    const std::string marker = scan.windowBytes + scan.numberBytes;
    if (ReadAt(pwad, scan.windowOffset, marker.size()) != marker) {
        FailToTrap("the level marker in " + Quoted(pwad) + " changed since the scan");
    }
    if (gl && ReadAt(pwad, gl->offset, gl->name.size()) != gl->name) {
        FailToTrap("the GL marker in " + Quoted(pwad) + " changed since the scan");
    }
    if (!StillSameFile(pwad)) FailToTrap(Quoted(pwad) + " no longer names the file that was scanned");
}

namespace {

// Both names or neither. The lock makes the re-check and the writes one step
// for every other run that takes it: of two renames of one marker, the second
// sees the first's name at its re-check and writes nothing. It is taken only
// now, after any question, so it is never held while a key is awaited. The
// marker's entry stands before the GL marker's, and is written first.
// The .gwa beside it, where it holds the level's GL marker, is locked too,
// checked again under both locks and written after the PWAD's names.
void WriteUnderLock(Console& console, const PwadFile& pwad, const ScanResult& scan, LevelKind kind,
                    std::string_view newmap, const std::optional<GlMarker>& gl, const GwaFile& gwa) {
    const PwadLock lock(console, pwad);
    std::optional<PwadLock> gwaLock;
    if (HoldsGlMarkers(gwa)) gwaLock.emplace(console, gwa.file);
    CheckNamesStillThere(pwad, scan, gl);
    if (gwaLock) CheckGwaStillThere(gwa);
    const FileOffset markerAt = scan.windowOffset + 1;
    const std::string markerBytes = BytesToWrite(kind, newmap);
    std::vector<NameWrite> writes{{markerAt, ReadAt(pwad, markerAt, markerBytes.size()), markerBytes}};
    if (gl) writes.push_back({gl->offset, gl->name, GlMarkerName(newmap)});
    WriteNamesWithGwa(lock, writes, gwaLock, GwaWrites(gwa, {std::string(newmap)}));
}

}  // namespace

void NoteGwa(Console& console, const GwaFile& gwa) {
    if (HoldsGlMarkers(gwa)) console.causes.push_back(GwaRenamedNote(gwa));
    for (const std::string& note : gwa.notes) console.causes.push_back(note);
}

namespace {

// A taken slot is asked about only where a person answers: a script that
// swaps two levels by two renames goes through the taken slot on purpose,
// and is told on standard error instead (as rm asks only a terminal).
bool AsksAboutTakenSlot(const Console& console) { return console.keyMode != KeyMode::Redirected; }

// After the rename, on standard error: a taken slot nobody was asked about,
// and the info lumps that still name either slot (their notes read before
// the write: the rename changes no byte of them).
void NoteWhatStaysBehind(Console& console, const PwadFile& pwad, std::string_view newmap, bool slotTaken,
                         std::vector<std::string> infoLumpNotes) {
    if (slotTaken && !AsksAboutTakenSlot(console)) {
        console.causes.push_back(Quoted(pwad) + " now holds two " + std::string(newmap) +
                                 " levels; games play the one nearest the end of the file");
    }
    for (std::string& note : infoLumpNotes) console.causes.push_back(std::move(note));
}

}  // namespace

std::string WarningPhrase(std::optional<LevelKind> crossedFrom, bool slotTaken, std::string_view newmap) {
    std::string phrase;
    if (crossedFrom) phrase = *crossedFrom == LevelKind::MapLevel ? " is a DOOM 2 PWAD" : " is a DOOM PWAD";
    if (crossedFrom && slotTaken) phrase += " and";
    if (slotTaken) phrase += " already holds " + std::string(newmap);
    return phrase + ",";
}

bool ConfirmChange(Console& console, std::string_view gamePhrase, std::string_view nameWad,
                   std::string_view newmap) {
    PrintQuestionLine(console, "");
    // Appended rather than "\"" + std::string(...): g++ 12 at -O3 warns
    // wrongly (-Wrestrict) about the insert at the front that the + makes.
    std::string afterName = "\"";
    afterName += gamePhrase;
    PrintQuestionLine(console, LineNamingPwad("Warning: \"", nameWad, afterName));
    PrintQuestionLine(console, "         are you sure you want to change it to " + std::string(newmap) +
                                   "? [Y/N]");
    const Key key = WaitForKey(console);
    return key.bytes == "Y" || key.bytes == "y";
}

int RenameLevel(Console& console, const ScanResult& scan, std::string_view nameWad,
                std::string_view newmap, const PwadFile& pwad, const DirectoryRecord& directory, bool slotTaken) {
    PrintLine(console, "");
    PrintLine(console, "Original level" + scan.windowBytes + scan.numberBytes);
    const LevelKind kind = KindOfName(FoundName(scan));
    const GlMarkerSearch gl = FindLevelsGlMarker(pwad, directory, scan);
    GwaFile gwa;
    FindGwaMarkers(gwa, pwad, {FoundName(scan)});
    const std::optional<LevelKind> crossedFrom =
        kind != KindOfName(newmap) ? std::optional<LevelKind>(kind) : std::nullopt;
    const bool askAboutSlot = slotTaken && AsksAboutTakenSlot(console);
    if (crossedFrom || askAboutSlot) {
        if (!ConfirmChange(console, WarningPhrase(crossedFrom, askAboutSlot, newmap), nameWad, newmap)) {
            return ExitFailure;
        }
    }
    // Read before the write, so that after it only what is known is told.
    std::vector<std::string> notes = InfoLumpNotes(pwad, directory, FoundName(scan), newmap);
    // Nothing is written unless every line so far has reached standard output.
    DeliverOutput(console);
    WriteUnderLock(console, pwad, scan, kind, newmap, gl.marker, gwa);
    PrintLine(console, "Changed to " + std::string(newmap));
    NoteGwa(console, gwa);
    if (!gl.leftAlone.empty()) console.causes.push_back(gl.leftAlone);
    NoteWhatStaysBehind(console, pwad, newmap, slotTaken, std::move(notes));
    return ExitSuccess;
}

}  // namespace orvant
