// Swaps run whole on a console whose output stays in memory, the PWAD
// compared byte for byte afterwards: a swapped PWAD is the PWAD built with
// the two names the other way round (markers are empty lumps, so the names
// are all that differs).
#include <gtest/gtest.h>

#include "base/ascii_case.h"
#include "base/trapped_failure.h"
#include "front/command_words.h"
#include "front/program_driver.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::WadWithLumps;

const std::string Banner = "\r\nTarvel    Zendrel   v1.1   22.9.95\r\n\r\n";
const std::string Scanning = "Scanning\r\n";

std::string Missing(const std::string& level) { return "\r\nPWAD \"X.WAD\" does not contain an " + level + " level\r\n"; }

// The outcome as the messages name the file: X.WAD stands for its name.
std::string NamingFile(std::string text, const std::string& name) {
    for (auto at = text.find("X.WAD"); at != std::string::npos; at = text.find("X.WAD", at + name.size())) {
        text.replace(at, 5, name);
    }
    return text;
}

struct SwapCase {
    std::vector<std::string> lumps;
    std::string level1;
    std::string level2;
    std::string outcome;               // after the banner and "Scanning"
    int status;
    std::vector<std::string> lumpsAfter;  // empty: the file unchanged
};

TEST(LevelSwap, EachMarkerTakesTheOthersNameAndTheGlMarkersFollow) {
    const std::vector<std::string> twoGl = {"MAP01", "THINGS", "GL_MAP01", "GL_VERT", "MAP02", "THINGS", "GL_MAP02"};
    const std::vector<std::string> episode = {"E1M1", "THINGS", "GL_E1M1", "MAP01", "THINGS", "GL_MAP01"};
    const SwapCase cases[] = {
        {{"MAP01", "THINGS", "MAP02", "THINGS"}, "map01", "map02",
         "\r\nOriginal levels MAP01 MAP02\r\nSwapped to MAP02 MAP01\r\n", ExitSuccess,
         {"MAP02", "THINGS", "MAP01", "THINGS"}},
        {twoGl, "MAP02", "map01", "\r\nOriginal levels MAP02 MAP01\r\nSwapped to MAP01 MAP02\r\n", ExitSuccess,
         {"MAP02", "THINGS", "GL_MAP02", "GL_VERT", "MAP01", "THINGS", "GL_MAP01"}},
        // Only one of the two has GL nodes: its GL marker alone moves.
        {{"MAP03", "THINGS", "MAP04", "THINGS", "GL_MAP04"}, "map03", "map04",
         "\r\nOriginal levels MAP03 MAP04\r\nSwapped to MAP04 MAP03\r\n", ExitSuccess,
         {"MAP04", "THINGS", "MAP03", "THINGS", "GL_MAP03"}},
        // Of two markers of one name, the one nearest the end is swapped.
        {{"MAP05", "MAP01", "THINGS", "MAP01", "THINGS"}, "map01", "map05",
         "\r\nOriginal levels MAP01 MAP05\r\nSwapped to MAP05 MAP01\r\n", ExitSuccess,
         {"MAP01", "MAP01", "THINGS", "MAP05", "THINGS"}},
        // Across games the question is asked; with no answer to read, nothing changes.
        {episode, "e1m1", "map01",
         "\r\nOriginal levels E1M1 MAP01\r\n\r\nWarning: \"X.WAD\" is a DOOM PWAD,\r\n"
         "         are you sure you want to change it to MAP01? [Y/N]\r\n",
         ExitFailure, {}},
        {episode, "map01", "e1m1",
         "\r\nOriginal levels MAP01 E1M1\r\n\r\nWarning: \"X.WAD\" is a DOOM 2 PWAD,\r\n"
         "         are you sure you want to change it to E1M1? [Y/N]\r\n",
         ExitFailure, {}},
        {twoGl, "map01", "MAP01", "\r\nOriginal levels MAP01 MAP01\r\nUnchanged: MAP01 swapped with itself\r\n",
         ExitSuccess, {}},
        {twoGl, "map01", "map03", Missing("MAP03"), ExitFailure, {}},
        {twoGl, "map04", "map02", Missing("MAP04"), ExitFailure, {}},
        {twoGl, "e1m1", "map03", Missing("E1M1") + Missing("MAP03"), ExitFailure, {}},
        {twoGl, "map03", "map03", Missing("MAP03"), ExitFailure, {}},
    };
    testing::ScratchFolder folder;
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.level1 + " with " + c.level2 + " in a PWAD of " + std::to_string(c.lumps.size()) + " lumps");
        const std::string before = WadWithLumps(c.lumps);
        const std::string path = folder.Write("x.wad", before);
        Console console = testing::TestConsole(false);
        const int status = RunProgramCatching(console, testing::ArgumentsOf({"--swap", path, c.level1, c.level2}),
                                      HelpStyle::Posix);
        EXPECT_EQ(console.output, Banner + Scanning + NamingFile(c.outcome, UpperCased(path)));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(testing::ReadWholeFile(path), c.lumpsAfter.empty() ? before : WadWithLumps(c.lumpsAfter));
    }
}

}  // namespace
}  // namespace orvant
