// Whole runs on a console whose output stays in memory: how the arguments
// decide between help, the usage text and a run on a PWAD, on each system's
// terms.
#include <gtest/gtest.h>

#include "base/trapped_failure.h"
#include "front/command_words.h"
#include "front/program_driver.h"
#include "test_support.h"

namespace orvant {
namespace {

const std::string Banner = "\r\nTarvel    Zendrel   v1.1   22.9.95\r\n\r\n";
const std::string Usage =
    "Usage: ORVANT name.wad oldmap newmap (eg. E1M4, MAP05 etc.)\r\n"
    "     : (not entering an oldmap & newmap displays current maps in WAD)\r\n";
const std::string PosixHelp = Banner + Usage + "     : (the whole story: man orvant)\r\n";
const std::string WindowsHelp = Banner + Usage + "     : (the whole story: orvant.txt, beside orvant.exe)\r\n";

std::string Trap(const std::string& name) { return Banner + "Error: Cannot find PWAD \"" + name + "\"\r\n"; }

struct RunResult {
    std::string output;
    int status;
};

RunResult RunWith(const std::vector<std::string>& arguments, HelpStyle help) {
    Console console = testing::TestConsole(false);
    const int status = RunProgram(console, testing::ArgumentsOf(arguments), help);
    return {console.output, status};
}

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
        EXPECT_EQ(run.output, c.output) << c.arguments.size();
        EXPECT_EQ(run.status, c.status);
    }
}

TEST(ProgramDriver, APathWithBlanksIsOneWord) {
    testing::ScratchFolder folder;
    std::filesystem::create_directory(folder.path / "My Wads");
    const std::string path =
        folder.Write("My Wads/Some Levels.wad", std::string("PWAD") + '\0' + "E1M1" + std::string(20, 'x'));
    const RunResult listing = RunWith({"", path}, HelpStyle::Posix);
    EXPECT_EQ(listing.status, ExitSuccess) << listing.output;
    EXPECT_NE(listing.output.find("PWAD \"" + UpperCased(path) + "\" contains level(s):\r\nE1M1\r\n"),
              std::string::npos)
        << listing.output;
    const RunResult empty = RunWith({path, "", "e1m1"}, HelpStyle::Posix);
    EXPECT_NE(empty.output.find("contains level(s):"), std::string::npos) << "an empty oldmap is a listing";
    EXPECT_EQ(RunWith({path + " e1m1"}, HelpStyle::Posix).output, Trap(UpperCased(path + " e1m1")));
    const RunResult renamed = RunWith({path, "e1m1", "e2m2"}, HelpStyle::Posix);
    EXPECT_EQ(renamed.status, ExitSuccess) << renamed.output;
    EXPECT_EQ(testing::ReadWholeFile(path).substr(5, 4), "E2M2");
}

// The file is the one the argument names, blanks at its ends and all; the
// messages show the word trimmed and upper-cased. On both systems.
TEST(ProgramDriver, TheArgumentIsTheFilesName) {
    testing::ScratchFolder folder;
    const std::string sample = std::string("PWAD") + '\0' + "E1M1" + std::string(20, 'x');
    const std::string blank = folder.Write(" x.wad", sample);
    const std::string plain = folder.Write("x.wad", sample);
    folder.Write("y.wad ", sample);
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    const RunResult renamed = RunWith({" x.wad", "e1m1", "e2m2"}, HelpStyle::Posix);
    const RunResult missing = RunWith({"  x.wad"}, HelpStyle::Posix);
    const RunResult listed = RunWith({"", "y.wad "}, HelpStyle::Posix);
    std::filesystem::current_path(here);
    EXPECT_EQ(renamed.status, ExitSuccess) << renamed.output;
    EXPECT_EQ(testing::ReadWholeFile(blank).substr(5, 4), "E2M2");
    EXPECT_EQ(testing::ReadWholeFile(plain), sample) << "the file the trimmed word names is left alone";
    EXPECT_EQ(missing.output, Trap("X.WAD")) << "no file has two blanks before its name";
    EXPECT_NE(listed.output.find("PWAD \"Y.WAD\" contains level(s):\r\nE1M1\r\n"), std::string::npos)
        << listed.output;
}

}  // namespace
}  // namespace orvant
