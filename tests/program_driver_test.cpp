// Whole runs on a console whose output stays in memory: how the arguments
// decide between help, the usage text and a run on a PWAD, on each system's
// terms.
#include <gtest/gtest.h>

#include "base/ascii_case.h"
#include "base/trapped_failure.h"
#include "front/command_words.h"
#include "front/program_driver.h"
#include "test_support.h"

namespace orvant {
namespace {

// Puts argument lists through RunProgramCatching and checks the console text, the exit status and
// the causes the run left behind. RunWith makes a new console for each run, so no output carries
// over to the next, though files written to a ScratchFolder do. Expected texts are put together
// from the constants here and from Trap, and the larger tests walk a table of cases. Tests that
// need bare file names switch the process's current directory to the scratch folder and back.
const std::string Banner = "\r\nTarvel    Zendrel   v1.1   22.9.95\r\n\r\n";
// Shown without the option forms only when no argument holds a word; that run succeeds.
const std::string Usage =
    "Usage: ORVANT name.wad oldmap newmap (eg. E1M4, MAP05 etc.)\r\n"
    "     : (not entering an oldmap & newmap displays current maps in WAD)\r\n";
const std::string OptionForms =
    "     : ORVANT --swap name.wad level1 level2 (the two levels trade slots)\r\n"
    "     : ORVANT --list name.wad [name.wad ...] (the levels alone, one a line)\r\n";
// Built from the strings above, which works because globals of one source file are initialized in
// the order they are written.
const std::string PosixHelp = Banner + Usage + OptionForms + "     : (the whole story: man orvant)\r\n";
const std::string WindowsHelp =
    Banner + Usage + OptionForms + "     : (the whole story: orvant.txt, beside orvant.exe)\r\n";

// The name goes in exactly as given, so callers pass it the way the message shows it: for the
// argument " /? x" that is "/? X".
std::string Trap(const std::string& name) { return Banner + "Error: Cannot find PWAD \"" + name + "\"\r\n"; }

struct RunResult {
    std::string output;
    int status;
    // Why something failed, kept apart from the output, so a test can check the trap's line and
    // its reason separately.
    std::vector<std::string> causes;
};

// The status is taken before the console is read, since the run is what fills output and causes.
RunResult RunWith(const std::vector<std::string>& arguments, HelpStyle help = HelpStyle::Posix) {
    Console console = testing::TestConsole(false);
    const int status = RunProgramCatching(console, testing::ArgumentsOf(arguments), help);
    return {console.output, status, console.causes};
}

// "/?" and "-?" ask for help on Windows terms only, and only as the sole word: blanks around them
// and empty arguments beside them do not count, but a second word makes them a file name. On POSIX
// terms even "--help" becomes a file name once an empty argument stands before it.
TEST(ProgramDriver, HelpOnEachSystemsTerms) {
    const struct {
        std::vector<std::string> arguments;
        HelpStyle help;
        std::string output;
        int status;
    } cases[] = {
        {{"--help"}, HelpStyle::Posix, PosixHelp, ExitSuccess},
        {{"-h"}, HelpStyle::Posix, PosixHelp, ExitSuccess},
        {{"/?"}, HelpStyle::Posix, Trap("/?"), ExitFailure},
        {{"/?"}, HelpStyle::Windows, WindowsHelp, ExitSuccess},
        {{"--help"}, HelpStyle::Windows, WindowsHelp, ExitSuccess},
        {{"-h"}, HelpStyle::Windows, WindowsHelp, ExitSuccess},
        {{"/?", "missing.wad"}, HelpStyle::Windows, Trap("/?"), ExitFailure},
        {{" /?"}, HelpStyle::Windows, WindowsHelp, ExitSuccess},
        {{"-?"}, HelpStyle::Windows, WindowsHelp, ExitSuccess},
        {{" -? "}, HelpStyle::Windows, WindowsHelp, ExitSuccess},
        {{"", " ", "/?", "  ", ""}, HelpStyle::Windows, WindowsHelp, ExitSuccess},
        {{"-?", "missing.wad"}, HelpStyle::Windows, Trap("-?"), ExitFailure},
        {{"-?"}, HelpStyle::Posix, Trap("-?"), ExitFailure},
        {{" /? x"}, HelpStyle::Windows, Trap("/? X"), ExitFailure},
        {{"", "--help"}, HelpStyle::Posix, Trap("--HELP"), ExitFailure},
        {{}, HelpStyle::Windows, Banner + Usage, ExitSuccess},
        {{"  ", ""}, HelpStyle::Posix, Banner + Usage, ExitSuccess},
    };
    for (const auto& c : cases) {
        const RunResult run = RunWith(c.arguments, c.help);
        // The number of arguments tells a failed case apart; the empty list shows as 0.
        EXPECT_EQ(run.output, c.output) << c.arguments.size();
        EXPECT_EQ(run.status, c.status);
    }
}

TEST(ProgramDriver, APathWithBlanksIsOneWord) {
    testing::ScratchFolder folder;
    std::filesystem::create_directory(folder.path / "My Wads");
    // The NUL is appended as a character of its own, because a literal with a NUL inside would end
    // there when made into a string. The level name therefore starts at offset 5, after four
    // letters and the NUL.
    const std::string path =
        folder.Write("My Wads/Some Levels.wad", std::string("PWAD") + '\0' + "E1M1" + std::string(20, 'x'));
    // The empty argument in front is passed over, so the path still counts as the first word.
    const RunResult listing = RunWith({"", path}, HelpStyle::Posix);
    EXPECT_EQ(listing.status, ExitSuccess) << listing.output;
    EXPECT_NE(listing.output.find("PWAD \"" + UpperCased(path) + "\" contains level(s):\r\nE1M1\r\n"),
              std::string::npos)
        << listing.output;
    const RunResult empty = RunWith({path, "", "e1m1"}, HelpStyle::Posix);
    EXPECT_NE(empty.output.find("contains level(s):"), std::string::npos) << "an empty oldmap is a listing";
    // An argument is never split at its blanks: path and level in one argument make one long file
    // name, which does not exist.
    EXPECT_EQ(RunWith({path + " e1m1"}, HelpStyle::Posix).output, Trap(UpperCased(path + " e1m1")));
    const RunResult renamed = RunWith({path, "e1m1", "e2m2"}, HelpStyle::Posix);
    EXPECT_EQ(renamed.status, ExitSuccess) << renamed.output;
    // Bytes 0 to 3 are "PWAD" and byte 4 is the NUL, so the four bytes from 5 are the level name
    // rewritten in place.
    EXPECT_EQ(testing::ReadWholeFile(path).substr(5, 4), "E2M2");
}

// The file is the one the argument names, blanks at its ends and all; the
// messages show the word trimmed and upper-cased. On both systems.
TEST(ProgramDriver, TheArgumentIsTheFilesName) {
    testing::ScratchFolder folder;
    const std::string sample = std::string("PWAD") + '\0' + "E1M1" + std::string(20, 'x');
    // Two files whose names differ by the leading blank alone: a run that opened the trimmed name
    // would change the wrong one, and the comparisons below would show it.
    const std::string blank = folder.Write(" x.wad", sample);
    const std::string plain = folder.Write("x.wad", sample);
    folder.Write("y.wad ", sample);
    const std::filesystem::path here = std::filesystem::current_path();
    // The blank has to stand at the very start of the argument; with the folder's path before it,
    // it would sit in the middle, where trimming does not reach.
    std::filesystem::current_path(folder.path);
    const RunResult renamed = RunWith({" x.wad", "e1m1", "e2m2"}, HelpStyle::Posix);
    const RunResult missing = RunWith({"  x.wad"}, HelpStyle::Posix);
    const RunResult listed = RunWith({"", "y.wad "}, HelpStyle::Posix);
    // Restored before the checks, as the current directory belongs to the whole process and later
    // tests share it.
    std::filesystem::current_path(here);
    EXPECT_EQ(renamed.status, ExitSuccess) << renamed.output;
    EXPECT_EQ(testing::ReadWholeFile(blank).substr(5, 4), "E2M2");
    EXPECT_EQ(testing::ReadWholeFile(plain), sample) << "the file the trimmed word names is left alone";
    EXPECT_EQ(missing.output, Trap("X.WAD")) << "no file has two blanks before its name";
    EXPECT_NE(listed.output.find("PWAD \"Y.WAD\" contains level(s):\r\nE1M1\r\n"), std::string::npos)
        << listed.output;
}

// Only the first argument, exactly as written, can be an option; with its
// words missing, an option gets the usage and every form, and fails.
TEST(ProgramDriver, OptionWordsOnlyFirstAndExact) {
    testing::ScratchFolder folder;
    // Two levels that could really be swapped, so a run that wrongly took one of these lists for a
    // swap would change the file and fail the last check.
    const std::string wad = folder.Write("x.wad", testing::WadWithLumps({"MAP01", "THINGS", "MAP02", "THINGS"}));
    const std::string usage = Banner + Usage + OptionForms;
    const struct {
        std::vector<std::string> arguments;
        std::string output;
        int status;
    } cases[] = {
        {{"--swap"}, usage, ExitFailure},
        {{"--swap", wad}, usage, ExitFailure},
        {{"--swap", wad, "map01"}, usage, ExitFailure},
        {{"--swap", wad, "map01", ""}, Banner + "Error: Invalid DOOM / DOOM 2 level \"\"\r\n", ExitFailure},
        {{"--swap", "", wad, "map01"}, usage, ExitFailure},
        {{"--list"}, usage, ExitFailure},
        {{"--SWAP", wad, "map01", "map02"}, Trap("--SWAP"), ExitFailure},
        {{"--List", wad}, Trap("--LIST"), ExitFailure},
        {{" --list", wad}, Trap("--LIST"), ExitFailure},
        {{"", "--swap", wad, "map01", "map02"}, Trap("--SWAP"), ExitFailure},
        {{"-x.wad"}, Trap("-X.WAD"), ExitFailure},
        {{"--help", "--list"}, Trap("--HELP"), ExitFailure},
    };
    for (const auto& c : cases) {
        // The count includes the option itself, so "--swap" with a file shows as "--swap and 2".
        SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.front() + " and " + std::to_string(c.arguments.size()));
        const RunResult run = RunWith(c.arguments);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.status, c.status);
    }
    EXPECT_EQ(testing::ReadWholeFile(wad), testing::WadWithLumps({"MAP01", "THINGS", "MAP02", "THINGS"}));
}

// A first word that begins with "--", is no option and names no file is told
// on standard error as an option that does not exist; the line on standard
// output stays the trap's. A file of that name is still the PWAD.
TEST(ProgramDriver, AnUnknownOptionIsToldSo) {
    testing::ScratchFolder folder;
    // Found by the argument "--LEVELS" through the match that ignores letter case, which makes
    // that case a listing and not an unknown option.
    folder.Write("--levels", testing::WadWithLumps({"MAP01", "THINGS"}));
    const std::string noOption = "; orvant --help lists them";
    const struct {
        // A blank before the dashes, or a single dash, makes the word a plain file name, so the
        // cause speaks of opening it and quotes it as typed, blank included. "--version" with a
        // second word is told the same way.
        std::vector<std::string> arguments;
        std::string output;
        std::string cause;  // its beginning
    } cases[] = {
        {{"--bogus"}, Trap("--BOGUS"), "no option --bogus" + noOption},
        {{"--bogus", "e1m1", "e1m2"}, Trap("--BOGUS"), "no option --bogus" + noOption},
        {{"", "--bogus"}, Trap("--BOGUS"), "no option --bogus" + noOption},
        {{"--SWAP", "x.wad", "map01", "map02"}, Trap("--SWAP"), "no option --SWAP" + noOption},
        {{"--LEVELS"}, Banner + "Scanning\r\n\r\nPWAD \"--LEVELS\" contains level(s):\r\nMAP01\r\n", ""},
        {{"--version", "x"}, Trap("--VERSION"), "cannot open \"--version\": "},
        {{" --bogus"}, Trap("--BOGUS"), "cannot open \" --bogus\": "},
        {{"-bogus"}, Trap("-BOGUS"), "cannot open \"-bogus\": "},
    };
    const std::filesystem::path here = std::filesystem::current_path();
    // Only a bare name can begin with "--"; a path through the folder would not.
    std::filesystem::current_path(folder.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const RunResult run = RunWith(c.arguments);
        EXPECT_EQ(run.output, c.output);
        // An empty cause in the table also stands for a run that succeeds.
        EXPECT_EQ(run.status, c.cause.empty() ? ExitSuccess : ExitFailure);
        // Ends the test on a mismatch, so causes[0] below is read only when it exists.
        ASSERT_EQ(run.causes.size(), c.cause.empty() ? 0u : 1u);
        if (!c.cause.empty()) {
            // Only the beginning is compared; what follows "cannot open ...: " is left open. A
            // cause shorter than expected simply compares unequal.
            EXPECT_EQ(run.causes[0].substr(0, c.cause.size()), c.cause);
        }
    }
    std::filesystem::current_path(here);
}

// The listing for scripts: the levels alone, LF lines, nothing else; with
// several files each line begins with the file's name as given.
TEST(ProgramDriver, ListForScripts) {
    testing::ScratchFolder folder;
    // MAPINFO begins like a level name but is none, and E1M1 comes twice to show that duplicates
    // are listed as often as they occur, in file order.
    const std::string levels = folder.Write("levels.wad", testing::WadWithLumps({"MAP07", "E1M1", "MAPINFO", "E1M1"}));
    const std::string none = folder.Write("none.wad", testing::WadWithLumps({"DEMO1"}));
    // The first four bytes are cut off and replaced, so the file differs from a good PWAD in its
    // signature alone.
    const std::string iwad = folder.Write("iwad.wad", "IWAD" + testing::WadWithLumps({"E1M1"}).substr(4));
    const std::string other = folder.Write("Other.WAD", testing::WadWithLumps({"E2M2"}));
    const std::string missing = (folder.path / "missing.wad").string();
    // "MAPxy" and "E2M?" have the shape of level names without the digits, so E1M9 is the one line
    // expected.
    const std::string oddNumbers = folder.Write("odd.wad", "PWAD" + testing::Marker("MAPxy") +
                                                               testing::Marker("E1M9") + testing::Marker("E2M?") +
                                                               std::string(8, 'x'));
    const struct {
        std::vector<std::string> files;
        std::string output;
        int status;
        // One for each file that could not be listed. Such a file makes the status a failure but
        // does not stop the others: with missing, other, iwad and none, other is still listed and
        // two causes remain. Its line has the name in front because several files were asked for,
        // even though one alone had levels to show.
        std::size_t causes;
    } cases[] = {
        {{levels}, "MAP07\nE1M1\nE1M1\n", ExitSuccess, 0},
        {{none}, "", ExitSuccess, 0},
        {{oddNumbers}, "E1M9\n", ExitSuccess, 0},
        {{levels, other}, levels + ":MAP07\n" + levels + ":E1M1\n" + levels + ":E1M1\n" + other + ":E2M2\n",
         ExitSuccess, 0},
        {{missing, other, iwad, none}, other + ":E2M2\n", ExitFailure, 2},
        {{iwad}, "", ExitFailure, 1},
        {{folder.path.string()}, "", ExitFailure, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.front() + " and " + std::to_string(c.files.size() - 1) + " more");
        std::vector<std::string> arguments = {"--list"};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        const RunResult run = RunWith(arguments);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.causes.size(), c.causes);
    }
    // Both files fail, which shows that the causes come in the order of the arguments.
    const RunResult failed = RunWith({"--list", iwad, missing});
    ASSERT_EQ(failed.causes.size(), 2u);
    EXPECT_EQ(failed.causes[0], "\"" + iwad + "\" is not a PWAD");
    EXPECT_TRUE(failed.causes[1].starts_with("cannot open \"" + missing + "\"")) << failed.causes[1];
}

// A file named in any letter case is found, as for a listing, and shown as typed.
TEST(ProgramDriver, ListFindsTheFileIgnoringCase) {
    testing::ScratchFolder folder;
    folder.Write("Other.WAD", testing::WadWithLumps({"E2M2"}));
    const std::string typed = (folder.path / "other.wad").string();
    // The file is given twice because one file alone would be listed without its name; it also
    // shows that a repeated file is listed again.
    EXPECT_EQ(RunWith({"--list", typed, typed}).output, typed + ":E2M2\n" + typed + ":E2M2\n");
}

}  // namespace
}  // namespace orvant
