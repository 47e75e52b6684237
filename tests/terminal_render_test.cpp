#include <gtest/gtest.h>

#include <regex>

#include "base/trapped_failure.h"
#include "console/cp437_glyphs.h"
#include "console/key_decoder.h"
#include "console/terminal_render.h"
#include "front/program_driver.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::TestConsole;

TEST(KeyDecoder, TurnsTerminalBytesIntoDosKeys) {
    const struct {
        std::string bytes;
        std::string key;
        std::size_t consumed;
    } cases[] = {
        {"y", "y", 1}, {"\r", "\r", 1}, {"\x7f", "\b", 1}, {"\b", "\b", 1}, {"\t", "\t", 1},
        {"\x03", "\x03", 1}, {"\x1a", "\x1a", 1}, {"\xe9", "\xe9", 1}, {"yn", "y", 1},
        {"\x1bOP", testing::Bytes({0, 59}), 3}, {"\x1b[11~", testing::Bytes({0, 59}), 5},
        {"\x1b[[A", testing::Bytes({0, 59}), 4}, {"\x1b[21~", testing::Bytes({0, 68}), 5},
        {"\x1b[23~", testing::Bytes({0, 133}), 5}, {"\x1b[24~", testing::Bytes({0, 134}), 5},
        {"\x1b[A", testing::Bytes({0, 72}), 3}, {"\x1bOA", testing::Bytes({0, 72}), 3},
        {"\x1b[1;5A", testing::Bytes({0, 72}), 6}, {"\x1b[D", testing::Bytes({0, 75}), 3},
        {"\x1b[H", testing::Bytes({0, 71}), 3}, {"\x1b[4~", testing::Bytes({0, 79}), 4},
        {"\x1b[5~", testing::Bytes({0, 73}), 4}, {"\x1b[6~", testing::Bytes({0, 81}), 4},
        {"\x1b[2~", testing::Bytes({0, 82}), 4}, {"\x1b[3~", testing::Bytes({0, 83}), 4},
        {"\x1b[15;2~", testing::Bytes({0, 63}), 7},
        {"\x1b" "a", testing::Bytes({0, 30}), 2}, {"\x1b" "A", testing::Bytes({0, 30}), 2},
        {"\x1b" "m", testing::Bytes({0, 50}), 2}, {"\x1b" "1", testing::Bytes({0, 120}), 2},
        {"\x1b" "0", testing::Bytes({0, 129}), 2}, {"\x1b\x1b[A", "\x1b", 1},
        {"\x1b[99~x", "", 5}, {"\x1b[M", "", 3}, {"\x1b!", "", 2},
    };
    for (const auto& c : cases) {
        const DecodedKey decoded = DecodeKey(c.bytes, true);
        EXPECT_FALSE(decoded.needsMore) << c.bytes;
        EXPECT_EQ(decoded.key, c.key) << c.bytes;
        EXPECT_EQ(decoded.consumed, c.consumed) << c.bytes;
    }
}

TEST(KeyDecoder, WaitsToTellALoneEscFromASequence) {
    for (const std::string_view start : {"\x1b", "\x1b[", "\x1b[1", "\x1b[15;", "\x1bO", "\x1b[["}) {
        EXPECT_TRUE(DecodeKey(start, true).needsMore) << start;
    }
    EXPECT_EQ(DecodeKey("\x1b", false).key, "\x1b");
    EXPECT_EQ(DecodeKey("\x1bO", false).key, testing::Bytes({0, 24})) << "Alt+O";
    const DecodedKey cut = DecodeKey("\x1b[1", false);
    EXPECT_EQ(cut.key, "");
    EXPECT_EQ(cut.consumed, 3u);
}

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

TEST(Cp437, GlyphsOfTheDosCharacterSet) {
    EXPECT_EQ(Cp437AsUtf8(0), " ");
    EXPECT_EQ(Cp437AsUtf8(1), "\u263A");
    EXPECT_EQ(Cp437AsUtf8(27), "\u2190");
    EXPECT_EQ(Cp437AsUtf8('A'), "A");
    EXPECT_EQ(Cp437AsUtf8(127), "\u2302");
    EXPECT_EQ(Cp437AsUtf8(128), "\u00C7");
    EXPECT_EQ(Cp437AsUtf8(176), "\u2591");
    EXPECT_EQ(Cp437AsUtf8(219), "\u2588");
    EXPECT_EQ(Cp437AsUtf8(255), "\u00A0");
    EXPECT_EQ(Cp437AsAscii(27), '?');
    EXPECT_EQ(Cp437AsAscii('~'), '~');
    EXPECT_EQ(Cp437AsAscii(0), ' ');
}

TEST(TerminalRender, SendsOnlyGlyphsAndOwnSequences) {
    Console console = TestConsole(true, 80, 25, 24);
    console.output.clear();
    PrintLine(console, std::string("A\x1b[2J\x07\tB") + '\0' + "\xb0");
    EXPECT_EQ(console.output,
              "\x1b[24;1HA\u2190[2J\x07   B \u2591"  // ESC as its glyph; the tab to column 9
              "\x1b[24;1H\x1b" "D");                 // the line end on the window's last row scrolls
    EXPECT_EQ(console.output.find("\x1b[2J"), std::string::npos);
}

TEST(TerminalRender, MovesOnlyWhenTheCursorIsNotThere) {
    Console console = TestConsole(true, 10, 5, 1);
    console.terminal.utf8 = false;
    console.output.clear();
    PrintLine(console, "0123456789AB");  // wraps: the model sends the move, not the terminal
    EXPECT_EQ(console.output, "\x1b[1;1H0123456789\x1b[2;1HAB\x1b[3;1H");
    console.output.clear();
    PrintLine(console, "\x1b\xff");
    EXPECT_EQ(console.output, "??\x1b[4;1H");
    console.output.clear();
    PrintLine(console, "\x0c");
    EXPECT_EQ(console.output,
              "\x1b[1;1H\x1b[2K\x1b[2;1H\x1b[2K\x1b[3;1H\x1b[2K\x1b[4;1H\x1b[2K\x1b[2;1H");
}

TEST(TerminalRender, StartAndRestoreSequences) {
    EXPECT_EQ(TerminalStartSequence(25), "\x1b[?25l\x1b[?7l\x1b[1;24r");
    EXPECT_EQ(TerminalStartSequence(2), "\x1b[?25l\x1b[?7l") << "no terminal keeps a region of one row";
    EXPECT_EQ(TerminalRestoreSequence(), "\x1b" "7\x1b[r\x1b" "8\x1b[?7h\x1b[?25h");
}

TEST(TerminalRender, WindowOfOneRowIsBlankedForAScroll) {
    Console console = TestConsole(true, 80, 2, 1);
    console.terminal.utf8 = false;
    console.output.clear();
    PrintLine(console, "ab");
    EXPECT_EQ(console.output, "\x1b[1;1Hab\x1b[1;1H\x1b[2K");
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
