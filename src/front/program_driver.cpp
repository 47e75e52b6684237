#include "front/program_driver.h"

#include <exception>
#include <string>

#include "console/text_console.h"
#include "front/command_words.h"
#include "base/trapped_failure.h"
#include "front/level_names.h"
#include "pwad/level_rename.h"
#include "pwad/level_report.h"
#include "pwad/marker_scan.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {

void PrintBanner(Console& console) {
    PrintLine(console, "");
    PrintLine(console, "Tarvel    Zendrel   v1.1   22.9.95");
    PrintLine(console, "");
}

void PrintUsage(Console& console) {
    PrintLine(console, "Usage: ORVANT name.wad oldmap newmap (eg. E1M4, MAP05 etc.)");
    PrintLine(console, "     : (not entering an oldmap & newmap displays current maps in WAD)");
}

// Only a command line that is exactly one of these words asks for help or the
// version; a PWAD of that name is still reachable as ./--help.
bool AsksForHelp(std::string_view commandLine) {
    return commandLine == "--help" || commandLine == "-h";
}

bool AsksForVersion(std::string_view commandLine) { return commandLine == "--version"; }

// Everything after the trap is armed. Any failing operation throws out of
// here, and nothing of this sequence runs after it.
int RunArmed(Console& console, const CommandWords& words, const std::string& typedName,
             PwadFile& pwad) {
    const std::string_view nameWad = WordAt(words, NameWadSlot);
    const std::string_view oldmap = WordAt(words, OldMapSlot);
    const std::string_view newmap = WordAt(words, NewMapSlot);
    // Only a rename writes, so a listing opens the file for reading only.
    if (!OpenPwad(console, pwad, typedName, nameWad, !oldmap.empty())) return ExitFailure;
    if (!oldmap.empty() && !CheckLevelNames(console, oldmap, newmap)) return ExitFailure;
    const ScanOutput scan = ScanLevelMarkers(console, pwad, oldmap);
    if (scan.result.found) return RenameLevel(console, scan.result, nameWad, newmap, pwad);
    return ReportLevels(console, scan.foundLevels, nameWad, oldmap);
}

}  // namespace

int RunProgram(Console& console, std::string_view commandLine) {
    PwadFile pwad;
    if (AsksForVersion(commandLine)) {
        PrintLine(console, "orvant " ORVANT_VERSION);
        return EndProgram(console, pwad, ExitSuccess);
    }
    PrintBanner(console);
    if (AsksForHelp(commandLine)) {
        PrintUsage(console);
        PrintLine(console, "     : (the whole story: man orvant)");
        return EndProgram(console, pwad, ExitSuccess);
    }
    const std::string commandText = ReadCommandText(commandLine);
    if (commandText.empty()) {
        PrintUsage(console);
        return EndProgram(console, pwad, ExitSuccess);
    }
    const CommandWords words = SplitCommandWords(commandText);
    // The file is looked up as typed; messages show the upper-cased word.
    const std::string typedName(WordAt(SplitCommandWords(CleanCommandLine(commandLine)), NameWadSlot));
    int status = ExitFailure;
    try {
        status = RunArmed(console, words, typedName, pwad);
    } catch (const std::exception&) {
        // A TrappedFailure from a file or cursor operation, or memory running
        // out: the same one line, whatever the cause.
        PrintLine(console, "Error: Cannot find PWAD \"" + std::string(WordAt(words, NameWadSlot)) + "\"");
    }
    return EndProgram(console, pwad, status);
}

int EndProgram(Console& console, PwadFile& pwad, int status) {
    ClosePwad(pwad);
    FlushOutput(console);
    return status;
}

}  // namespace orvant
