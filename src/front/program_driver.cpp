// The run's order, from the banner to the one way out, and the trap that
// ends any step that fails.
#include "front/program_driver.h"

#include <array>
#include <exception>
#include <filesystem>
#include <new>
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
    std::error_code error;
    const auto status = std::filesystem::symlink_status(std::filesystem::path(ResolvePwadPath(typedName)), error);
    if (status.type() != std::filesystem::file_type::not_found) return;
    FailToTrap("no option " + name + "; orvant --help lists them");
}

// The arguments after the option word.
ProgramArguments AfterOption(const ProgramArguments& arguments) {
    return {{arguments.text.begin() + 1, arguments.text.end()}, {arguments.system.begin() + 1, arguments.system.end()}};
}

// Only arguments that are exactly one of these words ask for help or the
// version; a PWAD of that name is still reachable as ./--help.
bool AsksForHelp(const std::vector<std::string>& arguments, HelpStyle help) {
    if (help == HelpStyle::Windows && AsksForWindowsHelp(arguments)) return true;
    if (arguments.size() != 1) return false;
    const std::string& word = arguments[0];
    return word == "--help" || word == "-h";
}

bool AsksForVersion(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 && arguments[0] == "--version";
}

std::string_view ManualPointer(HelpStyle help) {
    return help == HelpStyle::Windows ? "     : (the whole story: orvant.txt, beside orvant.exe)"
                                      : "     : (the whole story: man orvant)";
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

// The trap's line on standard output, the same for every cause; the cause
// goes to standard error at the end.
void PrintTrapLine(Console& console, const CommandWords& words, std::string cause, std::string aftermath = {}) {
    console.causes.push_back(std::move(cause));
    if (!aftermath.empty()) console.causes.push_back(std::move(aftermath));
    PrintLine(console, LineNamingPwad("Error: Cannot find PWAD \"", WordAt(words, NameWadSlot), "\""));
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
    try {
        if (swap) return RunSwapArmed(console, words, typedName, pwad);
        FailAtUnknownOption(NameArgument(operands.text), typedName);
        return RunArmed(console, words, typedName, pwad);
    } catch (const TrappedFailure& failure) {
        PrintTrapLine(console, words, failure.cause, failure.aftermath);
    } catch (const std::bad_alloc&) {
        PrintTrapLine(console, words, "out of memory");
    } catch (const std::exception& failure) {
        PrintTrapLine(console, words, failure.what());
    }
    return ExitFailure;
}

// The single way out: closes the PWAD if it is open, hands the last output to
// standard output and yields the exit status, 1 when any output failed.
int EndProgram(Console& console, PwadFile& pwad, int status) {
    ClosePwad(pwad);
    FlushOutput(console);
    return console.outputFailed ? ExitFailure : status;
}

}  // namespace

int RunProgram(Console& console, const ProgramArguments& arguments, HelpStyle help) {
    PwadFile pwad;
    int status = ExitFailure;
    try {
        status = RunSteps(console, arguments, help, pwad);
    } catch (const OutputFailed&) {
        // The run ends where its output could not be delivered; the cause
        // is the console's.
    }
    return EndProgram(console, pwad, status);
}

namespace {

// That one line, "orvant: out of memory", on standard error; yields exit
// status 1.
int ReportOutOfMemory() {
    // Standard error refused too: nothing is left to tell it on.
    static_cast<void>(WriteAll(2, "orvant: out of memory\n"));
    return ExitFailure;
}

// The whole run around RunProgram: on the console, from taking it to giving
// it back; or, for the listing for scripts (plainOutput), on standard output
// as it is, where the terminal is neither taken nor asked anything and a
// console window does not wait for a key before it closes.
int RunOnConsole(const ProgramArguments& arguments, HelpStyle help, bool plainOutput) {
    Console console;
    int status = ExitFailure;
    try {
        if (plainOutput) {
            StartPlainOutput(console);
        } else {
            StartConsole(console);
        }
        status = RunProgram(console, arguments, help);
    } catch (const std::bad_alloc&) {
        console.output.clear();
        if (!plainOutput) FinishConsole(console);
        return ReportOutOfMemory();
    }
    if (!plainOutput) FinishConsole(console);
    ReportCauses(console);
    return status;
}

}  // namespace

int RunWithArguments(int argc, const SystemText::value_type* const* argv, HelpStyle help) {
    if (!OpenClosedStandardDescriptors()) return ExitFailure;
    try {
        ProgramArguments arguments;
        for (int i = 1; i < argc; ++i) {
            arguments.system.emplace_back(argv[i]);
            arguments.text.push_back(ArgumentText(arguments.system.back()));
        }
        return RunOnConsole(arguments, help, AsksForList(arguments.text));
    } catch (const std::bad_alloc&) {
        return ReportOutOfMemory();  // before the console was taken
    }
}

}  // namespace orvant
