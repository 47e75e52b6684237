// The report of a run whose scan did not stop at oldmap's marker: the list
// of levels, or the line saying the PWAD lacks one.
#include "pwad/level_report.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_console.h"
#include "base/trapped_failure.h"
#include "pwad/level_names.h"
#include "pwad/marker_scan.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {

// Appended piece by piece: g++ 12 warns (-Wrestrict) on a chain of
// "literal" + std::string once it is inlined here.
std::string JoinPieces(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text.append(piece);
    return text;
}

// The names in file order: the last recorded is nearest the start.
void PrintNamesInFileOrder(Console& console, const FoundLevels& foundLevels,
                           std::optional<int> column) {
    for (auto name = foundLevels.names.rbegin(); name != foundLevels.names.rend(); ++name) {
        if (column) PlaceCursor(console, std::nullopt, column);
        PrintLine(console, NameText(*name));
    }
}

// The column of the names: one blank column after the heading's colon, the
// heading's width counted in the cells it takes on the screen.
int ListColumn(const Console& console, const NamingLine& heading) { return LineCells(console, heading) + 2; }

}  // namespace

void ReportMissingLevel(Console& console, std::string_view nameWad, std::string_view level) {
    PrintLine(console, "");
    PrintLine(console, LineNamingPwad("PWAD \"", nameWad, JoinPieces({"\" does not contain an ", level, " level"})));
}

int ReportLevels(Console& console, const FoundLevels& foundLevels, std::string_view nameWad,
                 std::string_view oldmap) {
    if (foundLevels.names.empty()) {
        ReportMissingLevel(console, nameWad, oldmap);
        return oldmap.empty() ? ExitSuccess : ExitFailure;
    }
    PrintLine(console, "");
    const NamingLine heading = LineNamingPwad("PWAD \"", nameWad, "\" contains level(s):");
    PrintLine(console, heading);
    // Beside the heading when the screen is wide enough; otherwise, when
    // output is redirected, and when a window of one row has scrolled the
    // heading away, one name per line below it.
    const int column = ListColumn(console, heading);
    if (console.outputMode != OutputMode::Screen || column > console.screen.width || CursorRow(console) == 1) {
        PrintNamesInFileOrder(console, foundLevels, std::nullopt);
    } else {
        PlaceCursor(console, CursorRow(console) - 1, std::nullopt);
        PrintNamesInFileOrder(console, foundLevels, column);
    }
    return ExitSuccess;
}

std::string OutsideDirectoryNote(const PwadFile& pwad, const ScanOutput& scan) {
    const FileOffset count = scan.namesOutsideDirectory;
    if (count == 0) return {};
    const std::string counted = (scan.endedEarly ? "at least " : "") + std::to_string(count);
    const bool one = count == 1;
    return Quoted(pwad) + " holds " + counted + (one ? " name like a level marker" : " names like level markers") +
           " outside its directory (a stale copy?); " +
           (one ? "it is no level and was left alone" : "they are no levels and were left alone");
}

}  // namespace orvant
