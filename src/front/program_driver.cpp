// The run's order, from the banner to the one way out, and the trap that
// ends any step that fails.
#include "front/program_driver.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/system_console.h"
#include "console/text_console.h"
#include "front/command_words.h"
#include "base/trapped_failure.h"
#include "front/version.h"
#include "pwad/gl_marker.h"
#include "pwad/level_list.h"
#include "pwad/level_names.h"
#include "pwad/level_rename.h"
#include "pwad/level_report.h"
#include "pwad/level_swap.h"
#include "pwad/marker_scan.h"
#include "pwad/pwad_file.h"
#include "pwad/taken_slot.h"

namespace orvant {
namespace {

// What the trap's end works from: registered as the run goes, so that a
// failure anywhere ends it as its normal end would from that point. One
// record, as one run is going on at a time.
struct RunState {
    Console* console = nullptr;      // the run's console, once it exists
    bool consoleToGiveBack = false;  // RunOnConsole took it: FinishConsole is owed
    bool causesToReport = false;     // the causes go to standard error at the end
    bool programEnd = false;         // RunProgram runs: its last output is owed
    std::optional<std::string> trapName;  // armed: the trap's line names this PWAD
    bool settled = false;            // the names are written: the run succeeded
    bool ending = false;             // the trap's end has begun
};

RunState run;

// From here a failure ends the run with the trap's line, which names the
// PWAD as the command words hold it.
void ArmTrap(std::string_view nameWad) {
    run.trapName = std::string(nameWad);
    run.settled = false;
}


void PrintBanner(Console& console) {
    PrintLine(console, "");
    PrintLine(console, "Tarvel    Zendrel   v1.1   22.9.95");
    PrintLine(console, "");
}

void PrintUsage(Console& console) {
    PrintLine(console, "Usage: ORVANT name.wad oldmap newmap (eg. E1M4, MAP05 etc.)");
    PrintLine(console, "     : (not entering an oldmap & newmap displays current maps in WAD)");
}

// No Windows file name holds a "?", so /? and -? are help there when they
// are the whole command line, whatever blanks stand around them, inside
// quotes or not.
bool AsksForWindowsHelp(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = ArgumentWords(arguments);
    while (!words.empty() && words.back().empty()) words.pop_back();
    return words.size() == 1 && (words[0] == "/?" || words[0] == "-?");
}

// The forms that begin with an option word, after the usage lines of help
// and of an option whose words are missing.
void PrintOptionForms(Console& console) {
    PrintLine(console, "     : ORVANT --swap name.wad level1 level2 (the two levels trade slots)");
    PrintLine(console, "     : ORVANT --list name.wad [name.wad ...] (the levels alone, one a line)");
}

constexpr std::string_view SwapOption = "--swap";
constexpr std::string_view ListOption = "--list";
// The words a swap takes after its option: name.wad, level1, level2.
constexpr std::size_t SwapWords = 3;

// An option is only ever the first argument, exactly as written; every other
// first word is a file's name (a PWAD named --swap is ./--swap).
bool BeginsWithOption(const std::vector<std::string>& arguments, std::string_view option) {
    return !arguments.empty() && arguments.front() == option;
}

bool AsksForList(const std::vector<std::string>& arguments) { return BeginsWithOption(arguments, ListOption); }

constexpr std::array<std::string_view, 4> OptionWords = {"--help", "--version", SwapOption, ListOption};

// A first word that begins with "--", is none of the options and names no
// file was meant as an option: told so, where "No such file or directory"
// would send the user looking for a file. The line on standard output is the
// trap's, as for any other name.
void FailAtUnknownOption(const std::string& name, const SystemText& typedName) {
    if (!name.starts_with("--")) return;
    for (const std::string_view option : OptionWords) {
        if (name == option) return;
    }
    if (!NothingNamed(ResolvePwadPath(typedName))) return;
    FailToTrap("no option " + name + "; orvant --help lists them");
}

// The arguments after the option word.
ProgramArguments AfterOption(const ProgramArguments& arguments) {
    return {{arguments.text.begin() + 1, arguments.text.end()}, {arguments.system.begin() + 1, arguments.system.end()}};
}

// Only arguments that are exactly one of these words ask for help or the
// version; a PWAD of that name is still reachable as ./--help.
bool AsksForHelp(const std::vector<std::string>& arguments, HelpStyle help) {
    if (help != HelpStyle::Posix && AsksForWindowsHelp(arguments)) return true;
    if (arguments.size() != 1) return false;
    const std::string& word = arguments[0];
    return word == "--help" || word == "-h";
}

bool AsksForVersion(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 && arguments[0] == "--version";
}

std::string_view ManualPointer(HelpStyle help) {
    switch (help) {
    case HelpStyle::Windows:
        return "     : (the whole story: orvant.txt, beside orvant.exe)";
    case HelpStyle::Dos:
        return "     : (the whole story: ORVANT.TXT, beside ORVANT.COM)";
    case HelpStyle::Posix:
        break;
    }
    return "     : (the whole story: man orvant)";
}

// Names passed over outside the directory are told once, on standard error.
void NoteNamesOutsideDirectory(Console& console, const PwadFile& pwad, const ScanOutput& scan) {
    std::string note = OutsideDirectoryNote(pwad, scan);
    if (!note.empty()) console.causes.push_back(std::move(note));
}

// Everything after the trap is armed. Any failing operation throws out of
// here, and nothing of this sequence runs after it.
int RunArmed(Console& console, const CommandWords& words, const SystemText& typedName,
             PwadFile& pwad) {
    const std::string_view nameWad = WordAt(words, NameWadSlot);
    const std::string_view oldmap = WordAt(words, OldMapSlot);
    const std::string_view newmap = WordAt(words, NewMapSlot);
    // Only a rename writes, so a listing opens the file for reading only.
    if (!OpenPwad(console, pwad, typedName, nameWad, !oldmap.empty())) return ExitFailure;
    if (!oldmap.empty() && !CheckLevelNames(console, oldmap, newmap)) return ExitFailure;
    // Whether the rename's slot is taken is found before anything is written:
    // from the directory, or in the same scan.
    // The directory is read once, its entries only for a rename.
    const DirectoryRecord directory = ReadDirectoryRecord(pwad, !oldmap.empty());
    const TakenSlotSearch taken = PlanTakenSlotSearch(directory, oldmap, newmap);
    const ScanOutput scan = ScanLevelMarkers(console, pwad, directory.sound, oldmap, taken.scanSeeks);
    NoteNamesOutsideDirectory(console, pwad, scan);
    if (scan.result.found) {
        const bool slotTaken = SlotTaken(directory, taken, newmap, scan.newmapMet);
        return RenameLevel(console, scan.result, nameWad, newmap, pwad, directory, slotTaken);
    }
    return ReportLevels(console, scan.foundLevels, nameWad, oldmap);
}

// A swap, after the trap is armed: the file, both names, one scan for both
// levels, then the swap or the line for each level the PWAD lacks.
int RunSwapArmed(Console& console, const CommandWords& words, const SystemText& typedName, PwadFile& pwad) {
    const std::string_view nameWad = WordAt(words, NameWadSlot);
    const std::string_view level1 = WordAt(words, OldMapSlot);
    const std::string_view level2 = WordAt(words, NewMapSlot);
    if (!OpenPwad(console, pwad, typedName, nameWad, true)) return ExitFailure;
    if (!CheckLevelNames(console, level1, level2)) return ExitFailure;
    // A level swapped with itself is looked for once.
    const DirectoryRecord directory = ReadDirectoryRecord(pwad, true);
    const ScanOutput scan = ScanLevelMarkers(console, pwad, directory.sound, level1, level1 == level2 ? "" : level2);
    NoteNamesOutsideDirectory(console, pwad, scan);
    return SwapLevels(console, scan, nameWad, level1, level2, pwad, directory);
}

// --list: no banner, no screen; the files are named and opened by their
// arguments exactly as given.
int RunListing(Console& console, const ProgramArguments& arguments) {
    if (arguments.text.size() < 2) {
        PrintBanner(console);
        PrintUsage(console);
        PrintOptionForms(console);
        return ExitFailure;
    }
    std::vector<ListedFile> files;
    for (std::size_t i = 1; i < arguments.text.size(); ++i) files.push_back({arguments.text[i], arguments.system[i]});
    return ListLevelsForScripts(console, files);
}

int RunSteps(Console& console, const ProgramArguments& arguments, HelpStyle help, PwadFile& pwad) {
    if (AsksForVersion(arguments.text)) {
        PrintLine(console, "orvant " + std::string(ProgramVersion));
        return ExitSuccess;
    }
    if (AsksForList(arguments.text)) return RunListing(console, arguments);
    PrintBanner(console);
    if (AsksForHelp(arguments.text, help)) {
        PrintUsage(console);
        PrintOptionForms(console);
        PrintLine(console, ManualPointer(help));
        return ExitSuccess;
    }
    const bool swap = BeginsWithOption(arguments.text, SwapOption);
    const ProgramArguments operands = swap ? AfterOption(arguments) : arguments;
    const CommandWords words = ReadCommandWords(operands.text);
    if (swap && words.words.size() < SwapWords) {
        PrintUsage(console);
        PrintOptionForms(console);
        return ExitFailure;
    }
    if (words.words.empty()) {
        PrintUsage(console);
        return ExitSuccess;
    }
    // The file is opened by the argument as the system gave it, letter case
    // and blanks at its ends and all; messages show the word, trimmed and
    // upper-cased.
    const SystemText typedName = NameArgument(operands.system);
    ArmTrap(WordAt(words, NameWadSlot));
    if (swap) return RunSwapArmed(console, words, typedName, pwad);
    FailAtUnknownOption(NameArgument(operands.text), typedName);
    return RunArmed(console, words, typedName, pwad);
}

// That one line, "orvant: " and the cause, on standard error, without the
// console, and without making a string (memory may be what ran out).
void WriteCauseAlone(std::string_view cause) {
    // Standard error refused too: nothing is left to tell it on.
    static_cast<void>(WriteAll(2, "orvant: "));
    static_cast<void>(WriteAll(2, cause));
    static_cast<void>(WriteAll(2, "\n"));
}

// What the end of the run still owes, given back in order: the program's
// last output, the console, the causes. Each is marked done before it is
// done, so that a failure inside one ends the run without it.
int EndRun(int status) {
    if (run.console == nullptr) return status;
    Console& console = *run.console;
    if (run.programEnd) {
        run.programEnd = false;
        FlushOutput(console);
        if (console.outputFailed) status = ExitFailure;
    }
    if (run.consoleToGiveBack) {
        run.consoleToGiveBack = false;
        FinishConsole(console);
    }
    if (run.causesToReport) {
        run.causesToReport = false;
        ReportCauses(console);
    }
    run = {};
    return status;
}

// A failure outside the steps that name the PWAD (memory running out while
// the console starts), or inside the trap's own end: no trap line, the
// output not yet sent dropped, the console given back, the cause alone; a
// success still, once the names are written.
int EndRunPlainly(std::string_view cause) {
    const int status = run.settled ? ExitSuccess : ExitFailure;
    if (run.console != nullptr) {
        run.console->output.clear();
        if (run.consoleToGiveBack) {
            run.consoleToGiveBack = false;
            FinishConsole(*run.console);
        }
    }
    run = {};
    WriteCauseAlone(cause);
    return status;
}

}  // namespace

void SettleRun() { run.settled = true; }

int EndRunAtTrap(std::string_view cause, std::string_view aftermath) {
    if (run.ending || !run.trapName) return EndRunPlainly(cause);
    run.ending = true;
    Console& console = *run.console;
    console.causes.emplace_back(cause);
    if (!aftermath.empty()) console.causes.emplace_back(aftermath);
    if (run.settled) return EndRun(ExitSuccess);
    PrintLine(console, LineNamingPwad("Error: Cannot find PWAD \"", *run.trapName, "\""));
    return EndRun(ExitFailure);
}

int EndRunAtFailedOutput() {
    run.ending = true;
    return EndRun(ExitFailure);
}

int RunProgram(Console& console, const ProgramArguments& arguments, HelpStyle help) {
    if (run.console != &console) {
        run = {};
        run.console = &console;
    }
    run.programEnd = true;
    PwadFile pwad;
    const int status = RunSteps(console, arguments, help, pwad);
    // The single way out: the PWAD closed, the last output handed to
    // standard output, 1 when any output failed.
    ClosePwad(pwad);
    run.trapName.reset();
    run.programEnd = false;
    FlushOutput(console);
    const int ended = console.outputFailed ? ExitFailure : status;
    if (!run.consoleToGiveBack && !run.causesToReport) run = {};
    return ended;
}

namespace {

// The whole run around RunProgram: on the console, from taking it to giving
// it back; or, for the listing for scripts (plainOutput), on standard output
// as it is, where the terminal is neither taken nor asked anything and a
// console window does not wait for a key before it closes.
int RunOnConsole(Console& console, const ProgramArguments& arguments, HelpStyle help, bool plainOutput) {
    run = {};
    run.console = &console;
    run.consoleToGiveBack = !plainOutput;
    if (plainOutput) {
        StartPlainOutput(console);
    } else {
        StartConsole(console);
    }
    run.causesToReport = true;
    const int status = RunProgram(console, arguments, help);
    return EndRun(status);
}

}  // namespace

int RunWithArguments(Console& console, int argc, const SystemText::value_type* const* argv, HelpStyle help) {
    run = {};
    if (!OpenClosedStandardDescriptors()) return ExitFailure;
    ProgramArguments arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.system.emplace_back(argv[i]);
        arguments.text.push_back(ArgumentText(arguments.system.back()));
    }
    return RunOnConsole(console, arguments, help, AsksForList(arguments.text));
}

}  // namespace orvant
