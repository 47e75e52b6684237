#include "pwad/level_rename.h"

#include <string>

#include "console/text_console.h"
#include "base/trapped_failure.h"
#include "pwad/marker_scan.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {

constexpr std::string_view MapPrefix = "MAP";
constexpr std::size_t MapNameSize = 5;

LevelKind KindOfMarker(const ScanResult& scan) {
    return scan.windowBytes.substr(1) == MapPrefix ? LevelKind::MapLevel : LevelKind::EpisodeLevel;
}

// What goes over the old name. A four-byte name that replaces a five-byte one
// gets a zero byte after it, so that the marker reads exactly as the new name
// and not as the new name with the old last digit behind it.
std::string BytesToWrite(LevelKind oldKind, std::string_view newmap) {
    std::string bytes(newmap);
    if (oldKind == LevelKind::MapLevel && bytes.size() < MapNameSize) bytes.resize(MapNameSize, '\0');
    return bytes;
}

// The question can wait for minutes while another program rewrites,
// truncates, replaces or deletes the file. The write goes ahead only where the
// marker still stands, in the file that the path still names.
void CheckMarkerStillThere(const PwadFile& pwad, const ScanResult& scan) {
    const std::string marker = scan.windowBytes + scan.numberBytes;
    if (ReadAt(pwad, scan.windowOffset, marker.size()) != marker || !StillSameFile(pwad)) FailToTrap();
}

// The lock makes the re-check and the write one step for every other run
// that takes it: of two renames of one marker, the second sees the first's
// name at its re-check and writes nothing. It is taken only now, after any
// question, so it is never held while a key is awaited.
void WriteUnderLock(const PwadFile& pwad, const ScanResult& scan, std::string_view bytes) {
    const PwadLock lock(pwad);
    CheckMarkerStillThere(pwad, scan);
    WriteAt(pwad, scan.windowOffset + 1, bytes);
}

}  // namespace

bool ConfirmChange(Console& console, std::string_view gamePhrase, std::string_view nameWad,
                   std::string_view newmap) {
    PrintLine(console, "");
    PrintLine(console, "Warning: \"" + std::string(nameWad) + "\"" + std::string(gamePhrase));
    PrintLine(console, "         are you sure you want to change it to " + std::string(newmap) +
                           "? [Y/N]");
    const Key key = WaitForKey(console);
    return key.bytes == "Y" || key.bytes == "y";
}

int RenameLevel(Console& console, const ScanResult& scan, std::string_view nameWad,
                std::string_view newmap, const PwadFile& pwad) {
    PrintLine(console, "");
    PrintLine(console, "Original level" + scan.windowBytes + scan.numberBytes);
    const LevelKind kind = KindOfMarker(scan);
    const LevelKind newKind = newmap.starts_with('E') ? LevelKind::EpisodeLevel : LevelKind::MapLevel;
    if (kind != newKind) {
        const std::string_view phrase =
            kind == LevelKind::MapLevel ? " is a DOOM 2 PWAD," : " is a DOOM PWAD,";
        if (!ConfirmChange(console, phrase, nameWad, newmap)) return ExitFailure;
    }
    WriteUnderLock(pwad, scan, BytesToWrite(kind, newmap));
    PrintLine(console, "Changed to " + std::string(newmap));
    return ExitSuccess;
}

}  // namespace orvant
