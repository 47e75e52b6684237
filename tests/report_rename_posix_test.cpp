// The re-check before the rename's write, against what POSIX systems let
// another program do to an open file: truncate it, rename another file over
// it, delete it.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "base/trapped_failure.h"
#include "pwad/level_rename.h"
#include "pwad/marker_scan.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::TestConsole;

// Between the scan and the write another program changes the file; the
// rename then writes nothing and ends through the trap.
TEST(LevelRename, FileChangedAfterTheScanIsNotWritten) {
    const std::string before("PWAD\0E1M1#tail", 14);
    const struct {
        const char* what;
        void (*change)(const std::string& path, const std::string& other);
    } cases[] = {
        {"marker rewritten", [](const std::string& path, const std::string&) {
             std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).seekp(5).write("E3M3", 4);
         }},
        {"truncated", [](const std::string& path, const std::string&) { ASSERT_EQ(truncate(path.c_str(), 7), 0); }},
        {"replaced", [](const std::string& path, const std::string& other) {
             ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
         }},
        {"deleted", [](const std::string& path, const std::string&) { ASSERT_EQ(unlink(path.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.Write("r.wad", before);
        const std::string kept = (folder.path / "kept.wad").string();
        ASSERT_EQ(link(path.c_str(), kept.c_str()), 0);  // the open file, whatever the path names later
        const std::string other = folder.Write("other.wad", before);
        PwadFile pwad = testing::OpenForTest(path);
        Console console = TestConsole(false);
        const ScanResult scan = ScanLevelMarkers(console, pwad, "E1M1").result;
        ASSERT_TRUE(scan.found);
        c.change(path, other);
        const bool exists = std::filesystem::exists(path);
        const std::string atPath = exists ? ReadWholeFile(path) : "";
        const std::string opened = ReadWholeFile(kept);
        EXPECT_THROW(RenameLevel(console, scan, "R.WAD", "E1M2", pwad), TrappedFailure) << c.what;
        ClosePwad(pwad);
        EXPECT_EQ(console.output.find("Changed"), std::string::npos) << c.what;
        EXPECT_EQ(std::filesystem::exists(path), exists) << c.what;
        EXPECT_EQ(exists ? ReadWholeFile(path) : "", atPath) << c.what;
        EXPECT_EQ(ReadWholeFile(kept), opened) << c.what << ": the open file untouched too";
    }
}

}  // namespace
}  // namespace orvant
