// The text console as a POSIX system runs it: the keys typed ahead decoded
// from a terminal's bytes, and whole runs drawn on xterm-compatible
// terminals of every shape. (windows_console_test.cpp holds the Windows
// console's side.)
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "base/trapped_failure.h"
#include "console/text_console.h"
#include "front/program_driver.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::TestConsole;

TEST(KeyDecoder, KeysTypedAheadAnswerOldestFirst) {
    Console console = TestConsole(true);
    console.inputIsTerminal = true;  // no terminal behind it: only what was typed ahead
    console.typedAhead = "\x1b[A\x1b[99~y\x1b";
    EXPECT_EQ(PollKey(console).bytes, testing::Bytes({0, 72}));
    EXPECT_EQ(PollKey(console).bytes, "y") << "the unknown sequence is dropped whole";
    EXPECT_EQ(PollKey(console).bytes, "\x1b") << "nothing follows the last Esc";
    EXPECT_EQ(PollKey(console).bytes, "");
    EXPECT_TRUE(WaitForKey(console).inputEnded) << "no terminal to wait on";
}

// The bytes of a terminal's output that are neither glyphs nor one of the
// console's own actions: the sequences terminal_render.cpp lists, the beep,
// and in lines of glyphs their CR LF.
std::string StrayControls(std::string_view output, bool glyphLines) {
    static const std::regex own(R"(\x1b(\[\?(25|7)[lh]|\[[0-9]+;[0-9]+[Hr]|\[r|\[2K|\[6n|[78D]))");
    std::string stray;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto byte = static_cast<unsigned char>(output[i]);
        std::cmatch match;
        if (byte == 0x1b && std::regex_search(output.data() + i, output.data() + output.size(), match, own,
                                              std::regex_constants::match_continuous)) {
            i += static_cast<std::size_t>(match.length(0)) - 1;
        } else if (glyphLines ? byte != '\r' && byte != '\n' : byte != '\a') {
            if (byte < 32 || byte == 127) stray += static_cast<char>(byte);
        }
    }
    return stray;
}

// Whole runs on terminals of every shape, the names full of control bytes:
// each ends as on a large screen (no trap), and nothing but glyphs and the
// console's own actions reaches the terminal.
TEST(TerminalRender, EveryTerminalSizeGetsGlyphsOnly) {
    const std::string names = std::string("PWAD") + '\0' + "MAP\x1b" "c" + '\0' + "E1M\x07" + '\0' +
                              "E2M\x0e" + '\0' + "E3M\x9b" + '\0' + "MAP\x05\x08" + '\0' + "E4M\x0c" +
                              '\0' + "E1M\r" + std::string(300, 'x');
    const std::string rename = std::string("PWAD") + '\0' + "E1M1" + std::string(300, 'x');
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1}, {80, 1}, {1, 2}, {80, 2}, {3, 80}, {80, 3}, {25, 10}, {10, 25}, {80, 25}};
    for (const auto& size : sizes) {
        for (const bool utf8 : {true, false}) {
            for (const int startRow : {1, size.height}) {
                const std::string shape = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                          " from row " + std::to_string(startRow) + (utf8 ? " utf8" : " ascii");
                testing::ScratchFolder folder;
                const std::string listed = folder.Write("n.wad", names);
                const std::string renamed = folder.Write("r.wad", rename);
                Console listing;
                const bool onScreen = UseTerminal(listing, size.width, size.height, startRow, 1, utf8);
                EXPECT_EQ(onScreen, size.height > 1) << shape;
                EXPECT_EQ(RunProgram(listing, testing::ArgumentsOf({listed}), HelpStyle::Posix), ExitSuccess) << shape;
                EXPECT_EQ(listing.output.find("Error"), std::string::npos) << shape;
                EXPECT_EQ(StrayControls(listing.output, !onScreen), "") << shape;

                Console question;
                UseTerminal(question, size.width, size.height, startRow, 1, utf8);
                question.inputIsTerminal = true;
                question.typedAhead = "y";
                EXPECT_EQ(RunProgram(question, testing::ArgumentsOf({renamed, "e1m1", "map01"}), HelpStyle::Posix),
                          ExitSuccess)
                    << shape;
                EXPECT_EQ(testing::ReadWholeFile(renamed).substr(5, 5), "MAP01") << shape;
                EXPECT_EQ(StrayControls(question.output, !onScreen), "") << shape;
            }
        }
    }
}

}  // namespace
}  // namespace orvant
