// The swap (--swap): two levels of one PWAD trade slots, their GL markers
// with them, asked once across games and written all or none.
#include "pwad/level_swap.h"

#include <optional>
#include <string>

#include "base/trapped_failure.h"
#include "console/text_console.h"
#include "pwad/info_lumps.h"
#include "pwad/level_names.h"
#include "pwad/level_rename.h"
#include "pwad/level_report.h"
#include "pwad/marker_scan.h"

namespace orvant {

int SwapLevels(Console& console, const ScanOutput& scan, std::string_view nameWad, std::string_view level1,
               std::string_view level2, const PwadFile& pwad, const DirectoryRecord& directory) {
    const bool itself = level1 == level2;
    const bool missing1 = !scan.result.found;
    const bool missing2 = !itself && !scan.newmapMarker.found;
    if (missing1 || missing2) {
        // The report's line, for each level that is not there.
        if (missing1) ReportLevels(console, {}, nameWad, level1);
        if (missing2) ReportLevels(console, {}, nameWad, level2);
        return ExitFailure;
    }
    PrintLine(console, "");
    PrintLine(console, "Original levels " + std::string(level1) + " " + std::string(level2));
    if (itself) {
        PrintLine(console, "Unchanged: " + std::string(level1) + " swapped with itself");
        return ExitSuccess;
    }
    // The GL markers are found before the question, so that the re-check
    // after it sees any change made while it waited.
    const SwappedLevel first{scan.result, FindLevelsGlMarker(pwad, directory, scan.result)};
    const SwappedLevel second{scan.newmapMarker, FindLevelsGlMarker(pwad, directory, scan.newmapMarker)};
    GwaFile gwa;
    FindGwaMarkers(gwa, pwad, {std::string(level1), std::string(level2)});
    // Both slots are held by definition: only a change of game is asked about.
    const LevelKind kind1 = KindOfName(level1);
    if (kind1 != KindOfName(level2) && !ConfirmChange(console, WarningPhrase(kind1, false, level2), nameWad, level2)) {
        return ExitFailure;
    }
    // Nothing is written unless every line so far has reached standard output.
    DeliverOutput(console);
    SwapNamesUnderLock(console, pwad, first, second, gwa);
    PrintLine(console, "Swapped to " + std::string(level2) + " " + std::string(level1));
    NoteGwa(console, gwa);
    for (const SwappedLevel* level : {&first, &second}) {
        if (!level->gl.leftAlone.empty()) console.causes.push_back(level->gl.leftAlone);
    }
    // As after a rename: the info lumps still give each slot its settings.
    for (std::string& note : InfoLumpNotes(pwad, directory, level1, level2)) console.causes.push_back(std::move(note));
    return ExitSuccess;
}

}  // namespace orvant
