// The text console as a POSIX system runs it: the keys typed ahead decoded
// from a terminal's bytes, and whole runs drawn on xterm-compatible
// terminals of every shape. (windows_console_test.cpp holds the Windows
// console's side.)
#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <regex>
#include <string>
#include <string_view>
#include <unistd.h>

#include "base/trapped_failure.h"
#include "console/system_console.h"
#include "console/text_console.h"
#include "console/unicode_letters.h"
#include "front/program_driver.h"
#include "pwad/level_names.h"
#include "pwad/level_report.h"
#include "pwad/marker_scan.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::TestConsole;

TEST(KeyDecoder, KeysTypedAheadAnswerOldestFirst) {
    Console console = TestConsole(true);
    console.keyMode = KeyMode::Terminal;  // no terminal behind it: only what was typed ahead
    console.typedAhead = "\x1b[A\x1b[99~y\x1b";
    EXPECT_EQ(PollKey(console).bytes, testing::Bytes({0, 72}));
    EXPECT_EQ(PollKey(console).bytes, "y") << "the unknown sequence is dropped whole";
    EXPECT_EQ(PollKey(console).bytes, "\x1b") << "nothing follows the last Esc";
    EXPECT_EQ(PollKey(console).bytes, "");
    EXPECT_TRUE(WaitForKey(console).inputEnded) << "no terminal to wait on";
}

// A pipe in place of the key terminal: its read end as the console's keys,
// the write end to type on.
struct TypedKeys {
    int fds[2] = {-1, -1};
    TypedKeys() {
        EXPECT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);  // no byte reads as none, as the console's terminal modes have it
    }
    ~TypedKeys() {
        close(fds[0]);
        close(fds[1]);
    }
    void Type(std::string_view bytes) const {
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

Console ConsoleWithKeys(const TypedKeys& keys) {
    Console console = TestConsole(true, 400);  // a folder's path on one row
    console.keyMode = KeyMode::Terminal;
    console.keyFd = keys.fds[0];
    return console;
}

// Keys typed before the mark stay waiting, as typed; the first key after it
// ends the wait and goes with it.
TEST(WaitCutShort, OnlyAKeyTypedAfterTheMarkEndsIt) {
    const TypedKeys keys;
    Console console = ConsoleWithKeys(keys);
    console.typedAhead = "a";
    keys.Type("b\x1b[A");
    ASSERT_TRUE(KeysCanEndAWait(console));
    const std::size_t mark = MarkKeysFromNow(console);
    EXPECT_EQ(mark, 5u);
    EXPECT_FALSE(KeyTypedAfter(console, mark, 1)) << "the keys typed before do not end it";
    keys.Type("\x03q");
    EXPECT_TRUE(KeyTypedAfter(console, mark, 60'000)) << "Ctrl+C typed after ends it (else the hang guard fails)";
    EXPECT_EQ(console.typedAhead, "ab\x1b[A") << "the earlier keys kept, the giving-up keys dropped";
}

TEST(WaitCutShort, NoKeyEndsTheWaitWhereTheKeysCannotBeRead) {
    const TypedKeys keys;
    keys.Type("q");
    const struct {
        const char* what;
        KeyMode keyMode;
    } cases[] = {
        {"redirected input", KeyMode::Redirected},
        {"a run in the background", KeyMode::Deferred},
        {"a terminal that hung up", KeyMode::Ended},
    };
    for (const auto& c : cases) {
        Console console = ConsoleWithKeys(keys);
        console.keyMode = c.keyMode;
        EXPECT_FALSE(KeysCanEndAWait(console)) << c.what;
        EXPECT_FALSE(KeyTypedAfter(console, 0, 1)) << c.what;
        EXPECT_EQ(console.typedAhead, "") << c.what << ": the key is left for its reader";
    }
}

// A key typed before the lock's line does not give up: the wait runs to its
// end, and the key stays to be handed back. The line offers the key.
TEST(WaitCutShort, LockWaitIsNotEndedByAKeyTypedBefore) {
    const TypedKeys keys;
    keys.Type("y");
    Console console = ConsoleWithKeys(keys);
    testing::ScratchFolder folder;
    const std::string path = folder.Write("l.wad", "PWAD");
    PwadFile holder = testing::OpenForTest(path);
    PwadFile pwad = testing::OpenForTest(path);
    Console holderConsole = TestConsole(false);
    {
        const PwadLock held(holderConsole, holder);
        try {
            const PwadLock lock(console, pwad, LockRetryMs);
            ADD_FAILURE() << "taken while held";
        } catch (const TrappedFailure& failure) {
            EXPECT_NE(failure.cause.find("locked by another program for 1 second"), std::string::npos) << failure.cause;
        }
    }
    EXPECT_EQ(testing::ShownRow(console, 2), "        (press any key to give up)");
    EXPECT_EQ(console.typedAhead, "y");
    ClosePwad(pwad);
    ClosePwad(holder);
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
                EXPECT_EQ(RunProgramCatching(listing, testing::ArgumentsOf({listed}), HelpStyle::Posix), ExitSuccess) << shape;
                EXPECT_EQ(listing.output.find("Error"), std::string::npos) << shape;
                EXPECT_EQ(StrayControls(listing.output, !onScreen), "") << shape;

                Console question;
                UseTerminal(question, size.width, size.height, startRow, 1, utf8);
                question.keyMode = KeyMode::Terminal;
                question.typedAhead = "y";
                EXPECT_EQ(RunProgramCatching(question, testing::ArgumentsOf({renamed, "e1m1", "map01"}), HelpStyle::Posix),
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

namespace orvant {
namespace {

// The locale the console sets at start, when it says UTF-8; the C library's
// wcwidth then tells each letter's cells.
class InUtf8Locale : public ::testing::Test {
protected:
    void SetUp() override {
        before = std::setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, before.c_str()); }
    std::string before;
};

// The pieces as text: bytes as they are, each letter as [utf8 cells].
std::string Described(const std::vector<ScreenPiece>& pieces) {
    std::string text;
    for (const ScreenPiece& piece : pieces) {
        text += piece.cells < 0 ? piece.bytes : "[" + piece.bytes + std::to_string(piece.cells) + "]";
    }
    return text;
}

using NameLettersTest = InUtf8Locale;

TEST_F(NameLettersTest, OnlyTheNamesValidUtf8BecomesLetters) {
    const struct {
        const char* what;
        std::string name;
        std::string pieces;
    } cases[] = {
        {"Cyrillic", "уровни.WAD", "[у1][р1][о1][в1][н1][и1].WAD"},
        {"CJK with a blank", "中 文.WAD", "[中2] [文2].WAD"},
        {"a combining accent after a letter upper-cased", "CAFE\u0301.WAD", "CAFE[\u03010].WAD"},
        {"Polish letters, which upper-casing leaves alone", "łóDź.WAD", "[ł1][ó1]D[ź1].WAD"},
        {"bytes that are not UTF-8", "X\xff\xc3(\xc0\xaf\xed\xa0\x80.WAD", "X\xff\xc3(\xc0\xaf\xed\xa0\x80.WAD"},
        {"a C1 control, which no terminal prints", "A\xc2\x9b" "1m.WAD", "A\xc2\x9b" "1m.WAD"},
        {"a letter cut short by the name's end", "\xd1", "\xd1"},
        {"letters after one cut short, which its lead byte does not swallow", "\xcc" "éé.WAD",
         "\xcc[é1][é1].WAD"},
        {"and a wide one", "\xe4\xb8" "中文.WAD", "\xe4\xb8[中2][文2].WAD"},
    };
    for (const auto& c : cases) {
        const NamingLine line = LineNamingPwad("\xd1\x83\"", c.name, "\" \xd1\x83");
        EXPECT_EQ(Described(ScreenPieces(line, true)), "\xd1\x83\"" + c.pieces + "\" \xd1\x83")
            << c.what << ": the bytes around the name stay bytes";
        EXPECT_EQ(Described(ScreenPieces(line, false)), line.text) << c.what << ": no letters where not asked";
    }
}

// The Windows console's own rule against the C library's, block by block:
// Cyrillic, Latin Extended-A, the combining diacritics, CJK ideographs,
// Hangul syllables, fullwidth forms, emoji, kana; the points the C library
// has unassigned left out.
TEST_F(NameLettersTest, TheWindowsRuleIsTheCLibrarys) {
    const std::pair<char32_t, char32_t> blocks[] = {{0x400, 0x4FF},   {0x100, 0x17F},   {0x300, 0x36F},
                                                    {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0xFF01, 0xFF60},
                                                    {0x1F600, 0x1F64F}, {0x3040, 0x30FF}};
    int compared = 0;
    for (const auto& [first, last] : blocks) {
        for (char32_t point = first; point <= last; ++point) {
            if (LetterCells(point) < 0) continue;  // unassigned, to the C library
            ASSERT_EQ(UnicodeCells(point), LetterCells(point)) << std::hex << static_cast<std::uint32_t>(point);
            ++compared;
        }
    }
    EXPECT_GT(compared, 30000);
}

TEST_F(NameLettersTest, EveryLineThatNamesTheFileShowsItsLetters) {
    Console console = TestConsole(true, 80, 25, 1);
    PrintLine(console, LineNamingPwad("Error: File \"", "уровни.WAD", "\" is not a PWAD"));
    EXPECT_EQ(testing::ShownRow(console, 1), "Error: File \"уровни.WAD\" is not a PWAD");
    PrintLine(console, "\"уровни\"");
    EXPECT_EQ(testing::ShownRow(console, 2), "\"\xd1\x83\xd1\x80\xd0\xbe\xd0\xb2\xd0\xbd\xd0\xb8\"")
        << "a line that names no file shows its bytes as glyphs";
    Console redirected = TestConsole(false);
    PrintLine(redirected, LineNamingPwad("PWAD \"", "уровни.WAD", "\""));
    EXPECT_EQ(redirected.output, "PWAD \"уровни.WAD\"\r\n") << "the bytes as given";
    Console ascii = TestConsole(true);
    ascii.terminal.utf8 = false;
    PrintLine(ascii, LineNamingPwad("PWAD \"", "уровни.WAD", "\""));
    EXPECT_EQ(testing::ShownRow(ascii, 1), "PWAD \"\xd1\x83\xd1\x80\xd0\xbe\xd0\xb2\xd0\xbd\xd0\xb8.WAD\"")
        << "a terminal that does not take UTF-8 gets glyphs, as before";
    EXPECT_EQ(GlyphLine(LineNamingPwad("\xb0", "中\xff", "\xb0"), true), "\u2591中\u00A0\u2591\r\n");
}

// The names stand one blank column after the colon, the heading counted in
// cells: 35 for "PWAD "中 文.WAD" contains level(s):", where its bytes are 39.
TEST_F(NameLettersTest, TheLevelsColumnFollowsTheHeadingsCells) {
    Console console = TestConsole(true, 80, 25, 1);
    FoundLevels levels;
    levels.names.push_back(PackLevelName("E1M2"));
    levels.names.push_back(PackLevelName("E1M1"));
    ReportLevels(console, levels, "中 文.WAD", "");
    EXPECT_EQ(testing::ShownRow(console, 2), "PWAD \"中 文.WAD\" contains level(s): E1M1");
    EXPECT_EQ(testing::ShownRow(console, 3), std::string(36, ' ') + "E1M2");
    EXPECT_EQ(CellAt(console.screen, 2, 37), static_cast<Cell>('E'));
}

}  // namespace
}  // namespace orvant
