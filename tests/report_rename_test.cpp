#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

#include "base/trapped_failure.h"
#include "pwad/level_rename.h"
#include "pwad/level_report.h"
#include "pwad/marker_scan.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::ShownRow;
using testing::TestConsole;

FoundLevels Levels(std::initializer_list<std::string_view> scanOrder) {
    FoundLevels levels;
    for (const std::string_view name : scanOrder) levels.names.push_back(PackLevelName(name));
    return levels;
}

TEST(LevelReport, NamesStandBesideTheHeadingInFileOrder) {
    Console console = TestConsole(true, 80, 25, 5);
    EXPECT_EQ(ReportLevels(console, Levels({"E1M2", "E1M1", "E1M3"}), "X.WAD", ""), ExitSuccess);
    EXPECT_EQ(ShownRow(console, 6), "PWAD \"X.WAD\" contains level(s): E1M3");
    EXPECT_EQ(ShownRow(console, 7), std::string(32, ' ') + "E1M1");
    EXPECT_EQ(ShownRow(console, 8), std::string(32, ' ') + "E1M2");
    EXPECT_EQ(console.screen.row, 9);
}

TEST(LevelReport, HeadingOnTheWindowsLastRowScrollsFirst) {
    Console console = TestConsole(true, 80, 25, 23);
    ReportLevels(console, Levels({"MAP02", "MAP01"}), "X.WAD", "");
    EXPECT_EQ(ShownRow(console, 22), "PWAD \"X.WAD\" contains level(s): MAP01");
    EXPECT_EQ(ShownRow(console, 23), std::string(32, ' ') + "MAP02");
    EXPECT_EQ(ShownRow(console, 25), "");
}

TEST(LevelReport, NameTooLongForTheRowMovesDown) {
    const std::string name49(49, 'N');  // the names go in column 77
    Console console = TestConsole(true);
    ReportLevels(console, Levels({"MAP01", "E1M1"}), name49, "");
    EXPECT_EQ(ShownRow(console, 2), "PWAD \"" + name49 + "\" contains level(s): E1M1")
        << "four bytes fit exactly";
    EXPECT_EQ(ShownRow(console, 3), "");
    EXPECT_EQ(ShownRow(console, 4), "MAP01");
}

TEST(LevelReport, ListColumnPastTheScreenListsBelowTheHeading) {
    const std::string name53(53, 'N');
    Console console = TestConsole(true);
    EXPECT_EQ(ReportLevels(console, Levels({"E1M2", "E1M1"}), name53, ""), ExitSuccess);
    EXPECT_EQ(ShownRow(console, 2), "PWAD \"" + name53 + "\" contains level(s):");
    EXPECT_EQ(ShownRow(console, 3), "E1M1");
    EXPECT_EQ(ShownRow(console, 4), "E1M2");
}

TEST(LevelReport, RedirectedOutputListsOnePerLine) {
    Console console = TestConsole(false);
    ReportLevels(console, Levels({"E1M2", "E1M1"}), std::string(60, 'N'), "");
    EXPECT_EQ(console.output, "\r\nPWAD \"" + std::string(60, 'N') + "\" contains level(s):\r\nE1M1\r\nE1M2\r\n");
}

TEST(LevelReport, SaysWhenTheLevelIsMissing) {
    Console listing = TestConsole(false);
    EXPECT_EQ(ReportLevels(listing, {}, "X.WAD", ""), ExitSuccess);
    EXPECT_EQ(listing.output, "\r\nPWAD \"X.WAD\" does not contain an  level\r\n");
    Console rename = TestConsole(false);
    EXPECT_EQ(ReportLevels(rename, {}, "X.WAD", "MAP07"), ExitFailure);
    EXPECT_EQ(rename.output, "\r\nPWAD \"X.WAD\" does not contain an MAP07 level\r\n");
}

// A rename on a small file whose only marker is `marker`, at offset 4.
struct RenameRun {
    std::string output;
    std::string fileAfter;
    int status;
};

RenameRun Rename(std::string_view marker, std::string_view newmap, std::string_view keys,
                 bool onScreen = false) {
    ScratchFolder folder;
    const std::string before = "PWAD" + std::string(1, '\0') + std::string(marker) + "#tail";
    const std::string path = folder.Write("r.wad", before);
    PwadFile pwad = testing::OpenForTest(path);
    Console console = TestConsole(onScreen);
    // Redirected input: a file of the keys, read one byte a key.
    const int keysFd = open(folder.Write("keys", keys).c_str(), O_RDONLY);
    EXPECT_GE(keysFd, 0);
    console.inputFd = keysFd;
    const ScanResult scan = ScanLevelMarkers(console, pwad, marker).result;
    EXPECT_TRUE(scan.found);
    console.output.clear();
    const int status = RenameLevel(console, scan, "R.WAD", newmap, pwad);
    close(keysFd);
    ClosePwad(pwad);
    return {console.output, ReadWholeFile(path), status};
}

TEST(LevelRename, WithinOneGameWritesWithoutAsking) {
    const RenameRun episode = Rename("E1M4", "E2M7", "");
    EXPECT_EQ(episode.output, "\r\nOriginal levelE1M4\r\nChanged to E2M7\r\n");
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
    EXPECT_EQ(toMap.fileAfter, std::string("PWAD\0MAP01tail", 14)) << "five bytes cover the one behind";
    const RenameRun toEpisode = Rename("MAP01", "E3M3", "Y");
    EXPECT_NE(toEpisode.output.find("\"R.WAD\" is a DOOM 2 PWAD,"), std::string::npos);
    EXPECT_EQ(toEpisode.fileAfter, std::string("PWAD\0E3M3\0#tail", 15)) << "a zero ends the shorter name";
    EXPECT_EQ(toEpisode.status, ExitSuccess);
}

TEST(LevelRename, AnyOtherAnswerLeavesTheFileAlone) {
    const std::vector<std::string> answers = {"n", "N", "\r", "\x1b", std::string("\0;", 2), ""};
    for (const std::string& keys : answers) {
        const RenameRun run = Rename("E1M1", "MAP01", keys);
        EXPECT_EQ(run.fileAfter, std::string("PWAD\0E1M1#tail", 14));
        EXPECT_TRUE(run.output.ends_with("? [Y/N]\r\n"));
        EXPECT_EQ(run.status, ExitFailure);
    }
}

TEST(LevelRename, OriginalLevelShowsTheZeroAsABlankCell) {
    const RenameRun run = Rename("E1M1", "E1M2", "", true);
    EXPECT_EQ(run.fileAfter, std::string("PWAD\0E1M2#tail", 14));
}

TEST(LevelRename, ReadOnlyFileFailsAtTheWrite) {
    ScratchFolder folder;
    const std::string path = folder.Write("ro.wad", std::string("PWAD\0E1M1", 9));
    PwadFile pwad = testing::OpenForTest(path);
    pwad.writable = false;
    Console console = TestConsole(false);
    const ScanResult scan = ScanLevelMarkers(console, pwad, "E1M1").result;
    EXPECT_THROW(RenameLevel(console, scan, "RO.WAD", "E1M2", pwad), TrappedFailure);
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
    const ScanResult scan = ScanLevelMarkers(console, pwad, "E1M1").result;
    ASSERT_TRUE(scan.found);
    std::optional<PwadLock> held;
    held.emplace(holder);
    std::atomic<bool> ended = false;
    bool trapped = false;
    std::thread renamer([&] {
        try {
            RenameLevel(console, scan, "R.WAD", "E1M2", pwad);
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

}  // namespace
}  // namespace orvant
