// The report of the levels and the rename, run on small PWADs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "base/trapped_failure.h"
#include "pwad/gwa_file.h"
#include "pwad/level_rename.h"
#include "pwad/level_report.h"
#include "pwad/marker_scan.h"
#include "pwad/taken_slot.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::ShownRow;
using testing::TestConsole;
using testing::WadWithLumps;

// Takes the names in the order a scan reports them, which runs from the end of the file to its
// start. The report reads them back to front, so the last name given here is the first one shown.
FoundLevels Levels(std::initializer_list<std::string_view> scanOrder) {
    FoundLevels levels;
    for (const std::string_view name : scanOrder) levels.names.push_back(PackLevelName(name));
    return levels;
}

TEST(LevelReport, NamesStandBesideTheHeadingInFileOrder) {
    // The cursor starts on row 5 and the report begins with a line end, so the heading lands on
    // row 6.
    Console console = TestConsole(true, 80, 25, 5);
    EXPECT_EQ(ReportLevels(console, Levels({"E1M2", "E1M1", "E1M3"}), "X.WAD", ""), ExitSuccess);
    EXPECT_EQ(ShownRow(console, 6), "PWAD \"X.WAD\" contains level(s): E1M3");
    // The heading for a five-byte file name is 31 cells long and a blank follows it, so the names
    // stand in column 33, behind 32 blanks.
    EXPECT_EQ(ShownRow(console, 7), std::string(32, ' ') + "E1M1");
    EXPECT_EQ(ShownRow(console, 8), std::string(32, ' ') + "E1M2");
    EXPECT_EQ(console.screen.row, 9);
}

TEST(LevelReport, HeadingOnTheWindowsLastRowScrollsFirst) {
    // The window scrolls in rows 1 to 24 of the 25. The opening line end moves the cursor from row
    // 23 to row 24, so the heading scrolls once before the next name and once more after it,
    // ending on row 22.
    Console console = TestConsole(true, 80, 25, 23);
    ReportLevels(console, Levels({"MAP02", "MAP01"}), "X.WAD", "");
    EXPECT_EQ(ShownRow(console, 22), "PWAD \"X.WAD\" contains level(s): MAP01");
    EXPECT_EQ(ShownRow(console, 23), std::string(32, ' ') + "MAP02");
    // Row 25 lies below the scrolling window and must stay empty.
    EXPECT_EQ(ShownRow(console, 25), "");
}

TEST(LevelReport, NameTooLongForTheRowMovesDown) {
    const std::string name49(49, 'N');  // the names go in column 77
    Console console = TestConsole(true);
    ReportLevels(console, Levels({"MAP01", "E1M1"}), name49, "");
    EXPECT_EQ(ShownRow(console, 2), "PWAD \"" + name49 + "\" contains level(s): E1M1")
        << "four bytes fit exactly";
    EXPECT_EQ(ShownRow(console, 3), "");
    // MAP01 needs five cells from column 77 and would end in column 81. Its own row 3 therefore
    // stays blank and the name goes to the start of row 4.
    EXPECT_EQ(ShownRow(console, 4), "MAP01");
}

TEST(LevelReport, ListColumnPastTheScreenListsBelowTheHeading) {
    // The name column is the file name's length plus 28, here 53 + 28 = 81, one past the last
    // column. No name can stand there, so the list starts at the left edge with no blank rows
    // between.
    const std::string name53(53, 'N');
    Console console = TestConsole(true);
    EXPECT_EQ(ReportLevels(console, Levels({"E1M2", "E1M1"}), name53, ""), ExitSuccess);
    EXPECT_EQ(ShownRow(console, 2), "PWAD \"" + name53 + "\" contains level(s):");
    EXPECT_EQ(ShownRow(console, 3), "E1M1");
    EXPECT_EQ(ShownRow(console, 4), "E1M2");
}

// Either side of each boundary of the name column (file names of W - 32 and
// W - 31 bytes: the last five-byte name that fits beside the heading; W - 31
// and W - 30: the last four-byte one; W - 28 and W - 27: the last column on
// the screen), on 80 columns and on a narrow screen. MAP01 comes first in
// file order, then E1M1.
TEST(LevelReport, NameColumnEitherSideOfEachBoundary) {
    // The heading is 26 cells longer than the file name, so the names stand in column nameLength +
    // 28: 76 for 48 bytes on 80 columns, and 36 for 8 bytes on 40.
    const auto heading = [](std::size_t nameLength) {
        return "PWAD \"" + std::string(nameLength, 'N') + "\" contains level(s):";
    };
    // Columns count from 1, so a name in column 77 has 76 blanks before it.
    const auto at = [](int column, std::string_view name) {
        return std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(name);
    };
    // With 50 bytes on 80 columns the names belong in column 78, where neither fits. MAP01 moves
    // from the heading's row to row 3, and E1M1 leaves row 4 blank and moves to row 5. With 53
    // bytes the column is off the screen, so E1M1 follows on row 4 directly.
    const struct {
        int width;
        std::size_t nameLength;
        std::vector<std::string> rows;  // rows 2 to 5
    } cases[] = {
        {80, 48, {heading(48) + " MAP01", at(76, "E1M1"), "", ""}},
        {80, 49, {heading(49), "MAP01", at(77, "E1M1"), ""}},
        {80, 50, {heading(50), "MAP01", "", "E1M1"}},
        {80, 52, {heading(52), "MAP01", "", "E1M1"}},
        {80, 53, {heading(53), "MAP01", "E1M1", ""}},
        {40, 8, {heading(8) + " MAP01", at(36, "E1M1"), "", ""}},
        {40, 9, {heading(9), "MAP01", at(37, "E1M1"), ""}},
        {40, 10, {heading(10), "MAP01", "", "E1M1"}},
        {40, 12, {heading(12), "MAP01", "", "E1M1"}},
        {40, 13, {heading(13), "MAP01", "E1M1", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " columns, a name of " + std::to_string(c.nameLength));
        Console console = TestConsole(true, c.width);
        ReportLevels(console, Levels({"E1M1", "MAP01"}), std::string(c.nameLength, 'N'), "");
        // All four rows are compared at once, so a blank row that is missing or one too many fails
        // as well as a misplaced name.
        const std::vector<std::string> rows = {ShownRow(console, 2), ShownRow(console, 3), ShownRow(console, 4),
                                               ShownRow(console, 5)};
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(LevelReport, RedirectedOutputListsOnePerLine) {
    // Redirected output has no columns to line up, so each name gets its own line whatever the
    // file name's length.
    Console console = TestConsole(false);
    ReportLevels(console, Levels({"E1M2", "E1M1"}), std::string(60, 'N'), "");
    EXPECT_EQ(console.output, "\r\nPWAD \"" + std::string(60, 'N') + "\" contains level(s):\r\nE1M1\r\nE1M2\r\n");
}

TEST(LevelReport, SaysWhenTheLevelIsMissing) {
    Console listing = TestConsole(false);
    // An empty wanted name means a plain listing: finding no level is then still a success, and
    // the empty name leaves two blanks in the message.
    EXPECT_EQ(ReportLevels(listing, {}, "X.WAD", ""), ExitSuccess);
    EXPECT_EQ(listing.output, "\r\nPWAD \"X.WAD\" does not contain an  level\r\n");
    Console rename = TestConsole(false);
    // When a certain level was asked for, its absence is a failure and the exit status must say
    // so.
    EXPECT_EQ(ReportLevels(rename, {}, "X.WAD", "MAP07"), ExitFailure);
    EXPECT_EQ(rename.output, "\r\nPWAD \"X.WAD\" does not contain an MAP07 level\r\n");
}

// A rename on a file of the given bytes.
struct RenameRun {
    std::string output;
    std::string fileAfter;
    int status;
    std::vector<std::string> rows;  // the screen's rows from row 1, on a screen
    std::vector<std::string> notes;  // the lines for standard error
};

enum class Keys { Redirected, FromTerminal };

RenameRun RenameIn(const std::string& before, std::string_view oldmap, std::string_view newmap,
                   std::string_view keys, bool onScreen = false, Keys from = Keys::Redirected) {
    ScratchFolder folder;
    const std::string path = folder.Write("r.wad", before);
    PwadFile pwad = testing::OpenForTest(path);
    Console console = TestConsole(onScreen);
    // Redirected input: a file of the keys, read one byte a key. From a
    // terminal: the keys typed ahead, with no terminal behind them.
    const int keysFd = open(folder.Write("keys", from == Keys::Redirected ? keys : "").c_str(), O_RDONLY);
    EXPECT_GE(keysFd, 0);
    console.inputFd = keysFd;
    if (from == Keys::FromTerminal) {
        console.keyMode = KeyMode::Terminal;
        console.typedAhead = keys;
    }
    const DirectoryRecord directory = ReadDirectoryRecord(pwad, true);
    const TakenSlotSearch taken = PlanTakenSlotSearch(directory, oldmap, newmap);
    const ScanOutput scan = ScanLevelMarkers(console, pwad, directory.sound, oldmap, taken.scanSeeks);
    EXPECT_TRUE(scan.result.found);
    console.output.clear();
    const int status =
        RenameLevel(console, scan.result, "R.WAD", newmap, pwad, directory,
                    SlotTaken(directory, taken, newmap, scan.newmapMet));
    close(keysFd);
    ClosePwad(pwad);
    std::vector<std::string> rows;
    for (int row = 1; onScreen && row <= console.screen.height; ++row) rows.push_back(ShownRow(console, row));
    return {console.output, ReadWholeFile(path), status, rows, console.causes};
}

// A rename on a small file whose only marker is `marker`, at offset 4.
RenameRun Rename(std::string_view marker, std::string_view newmap, std::string_view keys,
                 bool onScreen = false) {
    // The name starts at offset 5, behind the zero byte at offset 4. The # right after it shows
    // whether a write went one byte too far or was one byte short.
    const std::string before = "PWAD" + std::string(1, '\0') + std::string(marker) + "#tail";
    return RenameIn(before, marker, newmap, keys, onScreen);
}

TEST(LevelRename, WithinOneGameWritesWithoutAsking) {
    // No keys are given, so a question asked by mistake would read the end of input and the rename
    // would fail.
    const RenameRun episode = Rename("E1M4", "E2M7", "");
    EXPECT_EQ(episode.output, "\r\nOriginal levelE1M4\r\nChanged to E2M7\r\n");
    // The explicit length is needed because the literal holds a zero byte, at which a plain C
    // string would end: 4 + 1 + 4 + 5 = 14 bytes.
    EXPECT_EQ(episode.fileAfter, std::string("PWAD\0E2M7#tail", 14));
    EXPECT_EQ(episode.status, ExitSuccess);
    EXPECT_EQ(Rename("MAP05", "MAP12", "").fileAfter, std::string("PWAD\0MAP12#tail", 15));
    EXPECT_EQ(Rename("MAP05", "MAP05", "").output, "\r\nOriginal levelMAP05\r\nChanged to MAP05\r\n");
}

TEST(LevelRename, AcrossGamesAsksFirst) {
    const RenameRun toMap = Rename("E1M1", "MAP01", "y");
    EXPECT_EQ(toMap.output,
              "\r\nOriginal levelE1M1\r\n\r\nWarning: \"R.WAD\" is a DOOM PWAD,\r\n"
              "         are you sure you want to change it to MAP01? [Y/N]\r\nChanged to MAP01\r\n");
    // The file must not grow: the fifth byte of MAP01 replaces the #, and the length stays 14.
    EXPECT_EQ(toMap.fileAfter, std::string("PWAD\0MAP01tail", 14)) << "five bytes cover the one behind";
    const RenameRun toEpisode = Rename("MAP01", "E3M3", "Y");
    EXPECT_NE(toEpisode.output.find("\"R.WAD\" is a DOOM 2 PWAD,"), std::string::npos);
    // E3M3 is one byte shorter than MAP01, so the fifth byte becomes zero and the # stays where it
    // was.
    EXPECT_EQ(toEpisode.fileAfter, std::string("PWAD\0E3M3\0#tail", 15)) << "a zero ends the shorter name";
    EXPECT_EQ(toEpisode.status, ExitSuccess);
}

TEST(LevelRename, AnyOtherAnswerLeavesTheFileAlone) {
    // Besides No, Enter and Esc, the list has a two-byte key that starts with a zero byte, and an
    // empty input that ends before any answer.
    const std::vector<std::string> answers = {"n", "N", "\r", "\x1b", std::string("\0;", 2), ""};
    for (const std::string& keys : answers) {
        const RenameRun run = Rename("E1M1", "MAP01", keys);
        EXPECT_EQ(run.fileAfter, std::string("PWAD\0E1M1#tail", 14));
        // The output ends right after the question, so no "Changed to" line was printed.
        EXPECT_TRUE(run.output.ends_with("? [Y/N]\r\n"));
        EXPECT_EQ(run.status, ExitFailure);
    }
}

TEST(LevelRename, OriginalLevelShowsTheZeroAsABlankCell) {
    const RenameRun run = Rename("E1M1", "E1M2", "", true);
    EXPECT_EQ(run.fileAfter, std::string("PWAD\0E1M2#tail", 14));
    ASSERT_GE(run.rows.size(), 4u);
    EXPECT_EQ(run.rows[2], "Original level E1M1") << "the marker's zero byte a blank cell, the name after it";
    EXPECT_EQ(run.rows[3], "Changed to E1M2");
    EXPECT_EQ(run.output.find('\0'), std::string::npos) << "no zero byte goes to the terminal";
}

TEST(LevelRename, ReadOnlyFileFailsAtTheWrite) {
    ScratchFolder folder;
    const std::string path = folder.Write("ro.wad", std::string("PWAD\0E1M1", 9));
    PwadFile pwad = testing::OpenForTest(path);
    pwad.writable = false;
    Console console = TestConsole(false);
    const ScanResult scan = ScanLevelMarkers(console, pwad, ReadSoundDirectory(pwad), "E1M1").result;
    EXPECT_THROW(RenameLevel(console, scan, "RO.WAD", "E1M2", pwad, ReadDirectoryRecord(pwad, true), false), TrappedFailure);
    EXPECT_EQ(console.output.find("Changed"), std::string::npos);
    ClosePwad(pwad);
}

// Another holder of the file's lock changes the marker before it lets go:
// the rename waits for the lock, re-checks after it, and writes nothing.
TEST(LevelRename, WaitsForTheLockAndChecksAgainAfterIt) {
    ScratchFolder folder;
    const std::string path = folder.Write("r.wad", std::string("PWAD\0E1M1#tail", 14));
    PwadFile holder = testing::OpenForTest(path);
    PwadFile pwad = testing::OpenForTest(path);
    Console console = TestConsole(false);
    const ScanResult scan = ScanLevelMarkers(console, pwad, ReadSoundDirectory(pwad), "E1M1").result;
    ASSERT_TRUE(scan.found);
    Console holderConsole = TestConsole(false);
    std::optional<PwadLock> held;
    held.emplace(holderConsole, holder);
    std::atomic<bool> ended = false;
    bool trapped = false;
    std::thread renamer([&] {
        try {
            RenameLevel(console, scan, "R.WAD", "E1M2", pwad, ReadDirectoryRecord(pwad, true), false);
        } catch (const TrappedFailure&) {
            trapped = true;
        }
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(ended) << "the rename waits while another holds the lock";
    WriteAt(holder, 8, "3");
    held.reset();
    renamer.join();
    EXPECT_TRUE(trapped);
    ClosePwad(pwad);
    ClosePwad(holder);
    EXPECT_EQ(ReadWholeFile(path), std::string("PWAD\0E1M3#tail", 14));
}

// count entries of other lumps (DATA0000, DATA0001, ...), then the names in
// last: more entries than the directory is read at a time (64 by the GL
// marker's search, 4096 by the taken slot's), before a name that it seeks.
std::vector<std::string> ManyEntriesThen(int count, std::initializer_list<std::string_view> last) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        names.push_back("DATA" + std::string(4 - number.size(), '0') + number);
    }
    names.insert(names.end(), last.begin(), last.end());
    return names;
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Levels one after the other, each its marker and one lump, in a PWAD whose
// directory is sound.
std::string LevelsWad(std::initializer_list<std::string> markers) {
    std::vector<std::string> lumps;
    for (const std::string& marker : markers) {
        lumps.push_back(marker);
        lumps.push_back("THINGS");
    }
    return WadWithLumps(lumps);
}

std::string Renamed(std::string wad, std::string_view oldmap, std::string_view newmap) {
    const std::size_t at = wad.rfind(testing::Marker(oldmap)) + 1;
    return wad.replace(at, newmap.size(), newmap);
}

std::string TwoLevelsNote(std::string_view newmap) {
    return " now holds two " + std::string(newmap) + " levels; games play the one nearest the end of the file";
}

// Keys from a terminal: a slot that another level already holds is asked
// about as a change across games is, in one question with it where both
// hold; the same key answers it.
TEST(LevelRename, TakenSlotAsksOnATerminal) {
    const std::string maps = LevelsWad({"MAP01", "MAP02", "MAP03", "MAP04"});
    const std::string mixed = LevelsWad({"E1M1", "MAP01"});
    const struct {
        const char* what;
        std::string before;
        const char* oldmap;
        const char* newmap;
        const char* keys;
        std::string warning;  // empty: no question
        bool written;
    } cases[] = {
        {"taken, Y", maps, "MAP01", "MAP02", "Y", "Warning: \"R.WAD\" already holds MAP02,", true},
        {"taken, y", maps, "MAP01", "MAP02", "y", "Warning: \"R.WAD\" already holds MAP02,", true},
        {"taken, N", maps, "MAP01", "MAP02", "N", "Warning: \"R.WAD\" already holds MAP02,", false},
        {"taken, Escape", maps, "MAP01", "MAP02", "\x1b", "Warning: \"R.WAD\" already holds MAP02,", false},
        {"taken, the slot nearer the start", maps, "MAP04", "MAP01", "n", "Warning: \"R.WAD\" already holds MAP01,",
         false},
        {"taken and into DOOM 2", mixed, "E1M1", "MAP01", "y",
         "Warning: \"R.WAD\" is a DOOM PWAD and already holds MAP01,", true},
        {"taken and into DOOM, N", mixed, "MAP01", "E1M1", "N",
         "Warning: \"R.WAD\" is a DOOM 2 PWAD and already holds E1M1,", false},
        {"into DOOM only", mixed, "E1M1", "MAP07", "y", "Warning: \"R.WAD\" is a DOOM PWAD,", true},
        {"a free slot", maps, "MAP01", "MAP05", "", "", true},
        {"newmap is oldmap", maps, "MAP02", "MAP02", "", "", true},
    };
    for (const auto& c : cases) {
        const RenameRun run = RenameIn(c.before, c.oldmap, c.newmap, c.keys, true, Keys::FromTerminal);
        std::vector<std::string> expected = {"", "Original level " + std::string(c.oldmap)};
        if (!c.warning.empty()) {
            expected.insert(expected.end(), {"", c.warning, "         are you sure you want to change it to " +
                                                                std::string(c.newmap) + "? [Y/N]"});
        }
        if (c.written) expected.push_back("Changed to " + std::string(c.newmap));
        expected.push_back("");
        // Row 1 shows "Scanning", the rename's rows follow.
        EXPECT_EQ(std::vector<std::string>(run.rows.begin() + 1, run.rows.begin() + 1 + std::ssize(expected)),
                  expected)
            << c.what;
        EXPECT_EQ(run.fileAfter, c.written ? Renamed(c.before, c.oldmap, c.newmap) : c.before) << c.what;
        EXPECT_EQ(run.status, c.written ? ExitSuccess : ExitFailure) << c.what;
        EXPECT_EQ(run.notes, std::vector<std::string>{}) << c.what << ": asked, so not told";
    }
}

// Keys from a script: only what was asked before is asked, the rename goes
// on, and standard error says what the PWAD now holds.
TEST(LevelRename, TakenSlotIsToldToAScript) {
    const std::string maps = LevelsWad({"MAP01", "MAP02"});
    const std::string mixed = LevelsWad({"E1M1", "MAP01"});
    const struct {
        const char* what;
        std::string before;
        const char* oldmap;
        const char* newmap;
        const char* keys;
        bool asked;
        bool written;
    } cases[] = {
        {"within one game", maps, "MAP01", "MAP02", "", false, true},
        {"into DOOM 2, answered y", mixed, "E1M1", "MAP01", "y", true, true},
        {"into DOOM 2, the input ended", mixed, "E1M1", "MAP01", "", true, false},
        {"newmap is oldmap", maps, "MAP02", "MAP02", "", false, true},
    };
    for (const auto& c : cases) {
        const RenameRun run = RenameIn(c.before, c.oldmap, c.newmap, c.keys);
        EXPECT_EQ(run.output.find("already holds"), std::string::npos) << c.what;
        EXPECT_EQ(run.output.find("? [Y/N]") != std::string::npos, c.asked) << c.what;
        EXPECT_EQ(run.fileAfter, c.written ? Renamed(c.before, c.oldmap, c.newmap) : c.before) << c.what;
        EXPECT_EQ(run.status, c.written ? ExitSuccess : ExitFailure) << c.what;
        const bool told = c.written && std::string_view(c.oldmap) != c.newmap;
        ASSERT_EQ(run.notes.size(), told ? 1u : 0u) << c.what;
        if (told) {
            EXPECT_TRUE(run.notes[0].starts_with('"')) << run.notes[0];
            EXPECT_TRUE(run.notes[0].ends_with("r.wad\"" + TwoLevelsNote(c.newmap))) << run.notes[0];
        }
    }
}

// Engines find levels by the directory, so where it is sound only its
// entries count, to the last entry of each read of it and in every read;
// where it is not, the bytes do, as a listing sees them, on either side of
// the marker renamed, and not past the stop bytes.
TEST(LevelRename, TakenSlotFromTheDirectoryElseTheBytes) {
    const auto unsound = [](std::string_view body) {
        return "PWAD" + testing::LittleEndian32(-1) + testing::LittleEndian32(12) + std::string(body);
    };
    const std::string map01 = testing::Marker("MAP01") + "tail";
    const std::string map02 = testing::Marker("MAP02") + "tail";
    const struct {
        const char* what;
        std::string before;
        bool taken;
    } cases[] = {
        {"an entry", LevelsWad({"MAP01", "MAP02"}), true},
        {"an entry before the marker", LevelsWad({"MAP02", "MAP01"}), true},
        {"only an entry that begins with the name", LevelsWad({"MAP01", "MAP021"}), false},
        {"the last entry", WadWithLumps({"MAP01", "THINGS", "MAP02"}), true},
        {"the last entry of the first read of 4096", WadWithLumps(ManyEntriesThen(4095, {"MAP02", "MAP01"})), true},
        {"an entry beyond the first read", WadWithLumps(ManyEntriesThen(4200, {"MAP01", "MAP02", "THINGS"})), true},
        {"only in bytes outside a sound directory", LevelsWad({"MAP01"}) + map02, false},
        {"bytes nearer the end, no sound directory", unsound(map01 + map02), true},
        {"bytes nearer the start, no sound directory", unsound(map02 + map01), true},
        {"bytes that begin a longer name, no sound directory", unsound(map01 + testing::Marker("MAP021")), true},
        {"bytes past the stop bytes, no sound directory", unsound(map02 + "\xff\x0c" + std::string(2, '\0') + map01),
         false},
        {"no such bytes, no sound directory", unsound(map01 + testing::Marker("MAP03")), false},
    };
    for (const auto& c : cases) {
        const RenameRun run = RenameIn(c.before, "MAP01", "MAP02", "n", true, Keys::FromTerminal);
        EXPECT_EQ(run.rows[4] == "Warning: \"R.WAD\" already holds MAP02,", c.taken) << c.what;
        EXPECT_EQ(run.status, c.taken ? ExitFailure : ExitSuccess) << c.what;
    }
}

// The level's lumps as glbsp writes them, GL nodes after the normal ones.
constexpr std::string_view LevelLumps[] = {"THINGS", "LINEDEFS", "NODES", "BLOCKMAP"};
// None of these names, nor those in LevelLumps, begins with E or MAP, so WadWithLumps gives each
// of them four bytes of data.
constexpr std::string_view GlLumps[] = {"GL_VERT", "GL_SEGS", "GL_NODES"};

// Builds one level's lump names in directory order: nine entries with a GL marker, eight when
// glName is empty.
std::vector<std::string> GlNodedLevel(std::string_view name, std::string_view glName) {
    std::vector<std::string> lumps{std::string(name)};
    lumps.insert(lumps.end(), std::begin(LevelLumps), std::end(LevelLumps));
    if (!glName.empty()) lumps.push_back(std::string(glName));
    lumps.insert(lumps.end(), std::begin(GlLumps), std::end(GlLumps));
    return lumps;
}

// A WAD of levels, each a marker name and the GL marker's name after its
// lumps (none when empty).
std::string GlNodedWad(std::initializer_list<std::pair<std::string_view, std::string_view>> levels,
                       const std::vector<std::string>& after = {}) {
    std::vector<std::string> lumps;
    for (const auto& [name, glName] : levels) {
        const std::vector<std::string> level = GlNodedLevel(name, glName);
        lumps.insert(lumps.end(), level.begin(), level.end());
    }
    lumps.insert(lumps.end(), after.begin(), after.end());
    return WadWithLumps(lumps);
}

TEST(LevelRename, GlMarkerFollowsTheLevel) {
    const struct {
        const char* what;
        std::string before;
        const char* oldmap;
        const char* newmap;
        const char* keys;
        std::string after;
    } cases[] = {
        {"within DOOM 2", GlNodedWad({{"MAP01", "GL_MAP01"}, {"MAP02", "GL_MAP02"}}), "MAP01", "MAP03", "",
         GlNodedWad({{"MAP03", "GL_MAP03"}, {"MAP02", "GL_MAP02"}})},
        {"within DOOM", GlNodedWad({{"E1M1", "GL_E1M1"}}), "E1M1", "E4M9", "", GlNodedWad({{"E4M9", "GL_E4M9"}})},
        {"to DOOM 2", GlNodedWad({{"E1M1", "GL_E1M1"}}), "E1M1", "MAP07", "y", GlNodedWad({{"MAP07", "GL_MAP07"}})},
        {"to DOOM, the names zero-padded", GlNodedWad({{"MAP07", "GL_MAP07"}}), "MAP07", "E2M2", "y",
         GlNodedWad({{"E2M2", "GL_E2M2"}})},
        {"the last of two levels of one name, with its own GL marker",
         GlNodedWad({{"MAP01", "GL_MAP01"}, {"MAP01", "GL_MAP01"}}), "MAP01", "MAP02", "",
         GlNodedWad({{"MAP01", "GL_MAP01"}, {"MAP02", "GL_MAP02"}})},
        {"the level's own GL marker, not the next level's",
         GlNodedWad({{"MAP02", "GL_MAP02"}, {"MAP01", ""}, {"MAP09", "GL_MAP01"}}), "MAP01", "MAP05", "",
         GlNodedWad({{"MAP02", "GL_MAP02"}, {"MAP05", ""}, {"MAP09", "GL_MAP01"}})},
        {"the level's own GL marker as the last entry of the first read",
         GlNodedWad({{"MAP01", ""}}, ManyEntriesThen(56, {"GL_MAP01", "DEHACKED"})), "MAP01", "MAP05", "",
         GlNodedWad({{"MAP05", ""}}, ManyEntriesThen(56, {"GL_MAP05", "DEHACKED"}))},
        {"the level's own GL marker hundreds of entries further",
         GlNodedWad({{"MAP01", ""}}, ManyEntriesThen(300, {"GL_MAP01"})), "MAP01", "MAP05", "",
         GlNodedWad({{"MAP05", ""}}, ManyEntriesThen(300, {"GL_MAP05"}))},
        {"not past the next level, with hundreds of entries after it",
         GlNodedWad({{"MAP01", ""}, {"MAP09", ""}}, ManyEntriesThen(300, {"GL_MAP01"})), "MAP01", "MAP05", "",
         GlNodedWad({{"MAP05", ""}, {"MAP09", ""}}, ManyEntriesThen(300, {"GL_MAP01"}))},
        {"not past the next level, hundreds of entries after the marker",
         GlNodedWad({{"MAP01", ""}}, Joined(ManyEntriesThen(150, {"MAP09"}), ManyEntriesThen(150, {"GL_MAP01"}))),
         "MAP01", "MAP05", "",
         GlNodedWad({{"MAP05", ""}}, Joined(ManyEntriesThen(150, {"MAP09"}), ManyEntriesThen(150, {"GL_MAP01"})))},
        {"none after the last level, up to the directory's end", GlNodedWad({{"MAP01", ""}}, {"DEHACKED"}),
         "MAP01", "MAP02", "", GlNodedWad({{"MAP02", ""}}, {"DEHACKED"})},
        {"another level's GL name is left", GlNodedWad({{"MAP01", "GL_MAP04"}}), "MAP01", "MAP02", "",
         GlNodedWad({{"MAP02", "GL_MAP04"}})},
        {"a marker that only begins its entry's name", GlNodedWad({{"E1M10", "GL_E1M1"}}), "E1M1", "E1M2", "",
         GlNodedWad({{"E1M20", "GL_E1M1"}})},
    };
    for (const auto& c : cases) {
        const RenameRun run = RenameIn(c.before, c.oldmap, c.newmap, c.keys);
        EXPECT_EQ(run.fileAfter, c.after) << c.what;
        EXPECT_TRUE(run.output.ends_with("\r\nChanged to " + std::string(c.newmap) + "\r\n")) << c.what;
        EXPECT_EQ(run.status, ExitSuccess) << c.what;
    }
}

// The directory is read 64 entries at a time from the one after the marker:
// the next level as the last entry of a read, as the first of the next one,
// and as the first of a later one, still ends the search, with the GL marker
// of the same name a read further on.
TEST(LevelRename, GlSearchStopsAtTheNextLevelAtTheEdgeOfARead) {
    const int levelLumps = static_cast<int>(std::size(LevelLumps) + std::size(GlLumps));
    for (const int nextAt : {63, 64, 128}) {
        const std::vector<std::string> after =
            Joined(ManyEntriesThen(nextAt - levelLumps, {"MAP09"}), ManyEntriesThen(70, {"GL_MAP01"}));
        const RenameRun run = RenameIn(GlNodedWad({{"MAP01", ""}}, after), "MAP01", "MAP05", "");
        EXPECT_EQ(run.fileAfter, GlNodedWad({{"MAP05", ""}}, after)) << "the next level " << nextAt
                                                                    << " entries after the marker's next";
    }
}

TEST(LevelRename, SameOutputWithAGlMarker) {
    const RenameRun plain = RenameIn(GlNodedWad({{"E1M1", ""}}), "E1M1", "MAP01", "y");
    const RenameRun noded = RenameIn(GlNodedWad({{"E1M1", "GL_E1M1"}}), "E1M1", "MAP01", "y");
    // Renaming the GL marker as well is silent: the user sees the same text and the same question.
    EXPECT_EQ(noded.output, plain.output);
    EXPECT_EQ(RenameIn(GlNodedWad({{"E1M1", "GL_E1M1"}}), "E1M1", "MAP01", "n").fileAfter,
              GlNodedWad({{"E1M1", "GL_E1M1"}})) << "a No leaves both names";
}

// With its directory damaged, the GL marker is found by its bytes after the
// level's marker, up to the next level's marker or the file's end: one alone
// is renamed with the level; none or several, and the marker alone changes,
// with a line that says the GL nodes were left as they were.
TEST(LevelRename, UnsoundDirectoryFindsTheGlMarkerByItsBytes) {
    const auto withHeader = [](const std::string& wad, std::int64_t count, std::int64_t offset) {
        return wad.substr(0, 4) + testing::LittleEndian32(count) + testing::LittleEndian32(offset) + wad.substr(12);
    };
    const std::string wad = GlNodedWad({{"MAP01", "GL_MAP01"}});
    const std::int64_t count = 9;
    const auto directoryAt = static_cast<std::int64_t>(wad.size()) - 16 * count;
    // The file's name as the rename was given it: a path in the test's folder,
    // which ends so on every system.
    const std::string none =
        "r.wad\" has a damaged directory and no GL_MAP01 marker after its MAP01 marker; its GL nodes, if any, "
        "were left as they were";
    const std::string several =
        "r.wad\" has a damaged directory and several GL_MAP01 markers after its MAP01 marker; its GL nodes, if "
        "any, were left as they were";
    const struct {
        const char* what;
        std::string before;
        bool glRenamed;
        std::vector<std::string> causes;  // their ends
    } cases[] = {
        {"one entry too many", withHeader(wad, count + 1, directoryAt), true, {}},
        {"directory past the end", withHeader(wad, count, directoryAt + 16), true, {}},
        {"negative count", withHeader(wad, -count, directoryAt), true, {}},
        {"negative offset", withHeader(wad, count, -directoryAt), true, {}},
        {"a count whose entries overflow 32 bits", withHeader(wad, 0x10000001, directoryAt), true, {}},
        {"directory over the header", withHeader(wad, count, 0), true, {}},
        {"no GL marker", withHeader(GlNodedWad({{"MAP01", ""}}), -1, 12), false, {none}},
        {"the GL marker after the next level's marker",
         withHeader(GlNodedWad({{"MAP01", ""}, {"MAP02", "GL_MAP01"}}), -1, 12), false, {none}},
        {"the GL marker after a lump that begins as a level's name",
         withHeader(GlNodedWad({{"MAP01", ""}}, {"MAPINFO", "GL_MAP01"}), -1, 12), true, {}},
        {"two GL markers", withHeader(GlNodedWad({{"MAP01", "GL_MAP01"}}, {"GL_MAP01"}), -1, 12), false, {several}},
    };
    for (const auto& c : cases) {
        std::string expected = c.before;
        const std::size_t marker = expected.find(std::string("\0MAP01", 6)) + 1;
        expected.replace(marker, 5, "MAP03");
        if (c.glRenamed) expected.replace(expected.find("GL_MAP01"), 8, "GL_MAP03");
        const RenameRun run = RenameIn(c.before, "MAP01", "MAP03", "");
        EXPECT_EQ(run.fileAfter, expected) << c.what;
        EXPECT_EQ(run.output, "\r\nOriginal levelMAP01\r\nChanged to MAP03\r\n") << c.what;
        ASSERT_EQ(run.notes.size(), c.causes.size()) << c.what;
        for (std::size_t i = 0; i < c.causes.size(); ++i) EXPECT_TRUE(run.notes[i].ends_with(c.causes[i])) << c.what;
    }
}

// The .gwa's write refused after the PWAD's names were written: the PWAD's
// names are put back, the last first, and the failure goes to the trap.
TEST(LevelRename, RefusedGwaWritePutsThePwadsNamesBack) {
    ScratchFolder folder;
    const std::string wadBytes = WadWithLumps({"MAP01", "THINGS", "MAP02", "THINGS"});
    const std::string gwaBytes = WadWithLumps({"GL_MAP01", "GL_VERT", "GL_MAP02", "GL_VERT"});
    const std::string wadPath = folder.Write("x.wad", wadBytes);
    const std::string gwaPath = folder.Write("x.gwa", gwaBytes);
    PwadFile pwad = testing::OpenForTest(wadPath);
    GwaFile gwa;
    FindGwaMarkers(gwa, pwad, {"MAP01", "MAP02"});
    ASSERT_TRUE(HoldsGlMarkers(gwa));
    ClosePwad(gwa.file);
    OpenPwadFile(gwa.file, testing::SystemPath(gwaPath), false);
    gwa.file.writable = true;  // opened for reading only: its write fails
    const auto first = static_cast<std::int64_t>(wadBytes.find(std::string("MAP01\0", 6)));
    const auto second = static_cast<std::int64_t>(wadBytes.find(std::string("MAP02\0", 6)));
    const std::vector<NameWrite> writes = {{first, ReadAt(pwad, first, 5), "MAP02"},
                                           {second, ReadAt(pwad, second, 5), "MAP01"}};
    EXPECT_THROW(WriteNamesWithGwa(pwad, writes, gwa, GwaWrites(gwa, {"MAP02", "MAP01"})), TrappedFailure);
    ClosePwad(pwad);
    EXPECT_EQ(ReadWholeFile(wadPath), wadBytes);
    EXPECT_EQ(ReadWholeFile(gwaPath), gwaBytes);
}

}  // namespace
}  // namespace orvant
