#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/trapped_failure.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::TestConsole;

TEST(PwadFile, ReadsZeroBytesPastTheEnd) {
    ScratchFolder folder;
    PwadFile pwad = testing::OpenForTest(folder.Write("a.wad", "PWADxyz"));
    EXPECT_EQ(Length(pwad), 7);
    EXPECT_EQ(ReadAt(pwad, 0, 4), "PWAD");
    EXPECT_EQ(ReadAt(pwad, 6, 2), std::string("z\0", 2));
    EXPECT_EQ(ReadAt(pwad, 7, 4), std::string(4, '\0'));
    EXPECT_EQ(ReadAt(pwad, 100, 1), std::string(1, '\0'));
    EXPECT_THROW(ReadAt(pwad, -1, 4), TrappedFailure);
    ClosePwad(pwad);
}

TEST(PwadFile, WriteReplacesBytesAndMayExtend) {
    ScratchFolder folder;
    const std::string path = folder.Write("a.wad", std::string("PWAD\0E1M1", 9));
    PwadFile pwad = testing::OpenForTest(path);
    ASSERT_TRUE(pwad.writable);
    WriteAt(pwad, 5, "MAP02");  // at L - 4: one byte past the end
    ClosePwad(pwad);
    EXPECT_EQ(ReadWholeFile(path), std::string("PWAD\0MAP02", 10));
}

TEST(PwadFile, OpenForReadingNeverGrantsWriting) {
    ScratchFolder folder;
    const std::string path = folder.Write("a.wad", "PWAD");
    for (const bool forWriting : {false, true}) {
        PwadFile pwad;
        OpenPwadFile(pwad, path, forWriting);
        EXPECT_TRUE(pwad.readable);
        EXPECT_EQ(pwad.writable, forWriting);
        EXPECT_EQ(fcntl(pwad.fd, F_GETFL) & O_ACCMODE, forWriting ? O_RDWR : O_RDONLY);
        ClosePwad(pwad);
    }
}

TEST(PwadFile, OpenTurnsAwayWhatIsNotARegularFile) {
    ScratchFolder folder;
    const std::string fifo = (folder.path / "pipe.wad").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {(folder.path / "missing.wad").string(), folder.path.string(), fifo, std::string("/dev/null"),
          (folder.path / "missing" / "x.wad").string()}) {
        PwadFile pwad;
        EXPECT_THROW(OpenPwadFile(pwad, path, false), TrappedFailure) << path;
        EXPECT_EQ(pwad.fd, -1);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path / "missing.wad"));
}

TEST(PwadFile, SignatureMustBeExactlyPwad) {
    ScratchFolder folder;
    const struct {
        std::string bytes;
        bool accepted;
    } cases[] = {{"", false}, {"P", false}, {"PWA", false}, {"IWAD....", false},
                 {"pwad....", false}, {"PWAD", true}, {"PWAD\0\0\0\0", true}};
    for (const auto& c : cases) {
        Console console = TestConsole(false);
        PwadFile pwad;
        const bool accepted = OpenPwad(console, pwad, folder.Write("t.wad", c.bytes), "T.WAD", false);
        EXPECT_EQ(accepted, c.accepted) << c.bytes;
        EXPECT_EQ(console.output, c.accepted ? "" : "Error: File \"T.WAD\" is not a PWAD\r\n");
        EXPECT_GE(pwad.fd, 0) << "left open for the single way out to close";
        ClosePwad(pwad);
    }
}

TEST(PwadFile, NameIsMatchedIgnoringCaseWhenNoExactFileExists) {
    ScratchFolder folder;
    folder.Write("Level.WAD", "PWAD");
    folder.Write("twin.wad", "PWAD");
    folder.Write("TWIN.WAD", "PWAD");
    const std::string dir = folder.path.string() + "/";
    EXPECT_EQ(ResolvePwadPath(dir + "LEVEL.WAD"), dir + "Level.WAD");
    EXPECT_EQ(ResolvePwadPath(dir + "Level.WAD"), dir + "Level.WAD");
    EXPECT_EQ(ResolvePwadPath(dir + "twin.wad"), dir + "twin.wad");
    EXPECT_EQ(ResolvePwadPath(dir + "Twin.wad"), dir + "Twin.wad") << "two matches: none is taken";
    EXPECT_EQ(ResolvePwadPath(dir + "none.wad"), dir + "none.wad");
}

}  // namespace
}  // namespace orvant
