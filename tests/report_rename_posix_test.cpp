// The re-check before the rename's write, against what POSIX systems let
// another program do to an open file: truncate it, rename another file over
// it, delete it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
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

void Overwrite(const std::string& path, std::streamoff offset, std::string_view bytes) {
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
        .seekp(offset)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Between the scan and the write another program changes the file; the
// rename then writes nothing and ends through the trap. A change of a number
// byte alone leaves the prefix as it was, but E1M1 turned into E1M2 is no
// longer the level the user named.
TEST(LevelRename, FileChangedAfterTheScanIsNotWritten) {
    const std::string episode("PWAD\0E1M1#tail", 14);
    const std::string map("PWAD\0MAP01#tail", 15);
    const struct {
        const char* what;
        const std::string& before;
        std::string_view oldmap;
        std::string_view newmap;
        void (*change)(const std::string& path, const std::string& other);
    } cases[] = {
        {"marker rewritten", episode, "E1M1", "E1M2",
         [](const std::string& path, const std::string&) { Overwrite(path, 5, "E3M3"); }},
        {"number byte rewritten", episode, "E1M1", "E1M3",
         [](const std::string& path, const std::string&) { Overwrite(path, 8, "2"); }},
        {"first of two number bytes rewritten", map, "MAP01", "MAP03",
         [](const std::string& path, const std::string&) { Overwrite(path, 8, "1"); }},
        {"second of two number bytes rewritten", map, "MAP01", "MAP03",
         [](const std::string& path, const std::string&) { Overwrite(path, 9, "2"); }},
        {"truncated", episode, "E1M1", "E1M2",
         [](const std::string& path, const std::string&) { ASSERT_EQ(truncate(path.c_str(), 7), 0); }},
        {"replaced", episode, "E1M1", "E1M2", [](const std::string& path, const std::string& other) {
             ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
         }},
        {"deleted", episode, "E1M1", "E1M2",
         [](const std::string& path, const std::string&) { ASSERT_EQ(unlink(path.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.Write("r.wad", c.before);
        const std::string kept = (folder.path / "kept.wad").string();
        ASSERT_EQ(link(path.c_str(), kept.c_str()), 0);  // the open file, whatever the path names later
        const std::string other = folder.Write("other.wad", c.before);
        PwadFile pwad = testing::OpenForTest(path);
        Console console = TestConsole(false);
        const ScanResult scan = ScanLevelMarkers(console, pwad, ReadSoundDirectory(pwad), c.oldmap).result;
        ASSERT_TRUE(scan.found);
        c.change(path, other);
        const bool exists = std::filesystem::exists(path);
        const std::string atPath = exists ? ReadWholeFile(path) : "";
        const std::string opened = ReadWholeFile(kept);
        EXPECT_THROW(RenameLevel(console, scan, "R.WAD", c.newmap, pwad, ReadDirectoryRecord(pwad, true), false), TrappedFailure) << c.what;
        ClosePwad(pwad);
        EXPECT_EQ(console.output.find("Changed"), std::string::npos) << c.what;
        EXPECT_EQ(std::filesystem::exists(path), exists) << c.what;
        EXPECT_EQ(exists ? ReadWholeFile(path) : "", atPath) << c.what;
        EXPECT_EQ(ReadWholeFile(kept), opened) << c.what << ": the open file untouched too";
    }
}

// A GL-noded level: the marker's entry, its lumps, then its GL marker's.
std::string GlNodedWad() {
    return testing::WadWithLumps({"MAP01", "THINGS", "NODES", "GL_MAP01", "GL_VERT", "GL_NODES"});
}

struct OpenRename {
    ScratchFolder folder;
    std::string path;
    std::string before;
    PwadFile pwad;
    Console console = TestConsole(false);
    ScanResult scan;

    OpenRename() : path(folder.Write("gl.wad", GlNodedWad())), before(GlNodedWad()) {
        pwad = testing::OpenForTest(path);
        scan = ScanLevelMarkers(console, pwad, ReadSoundDirectory(pwad), "MAP01").result;
    }
    ~OpenRename() { ClosePwad(pwad); }
};

// The file-size limit lets the marker's write through and refuses the GL
// marker's, which lies further into the file: the marker gets its old name
// back, and "Changed to" is not printed.
TEST(LevelRename, FailedGlWritePutsTheMarkerBack) {
    OpenRename run;
    ASSERT_TRUE(run.scan.found);
    const auto glAt = static_cast<rlim_t>(run.before.find("GL_MAP01"));
    ASSERT_GT(glAt, static_cast<rlim_t>(run.scan.windowOffset + 6));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = glAt;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool trapped = false;
    try {
        RenameLevel(run.console, run.scan, "GL.WAD", "MAP02", run.pwad, ReadDirectoryRecord(run.pwad, true), false);
    } catch (const TrappedFailure&) {
        trapped = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(trapped);
    EXPECT_EQ(ReadWholeFile(run.path), run.before);
    EXPECT_EQ(run.console.output.find("Changed"), std::string::npos);
}

}  // namespace
}  // namespace orvant
