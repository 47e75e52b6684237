// What POSIX systems add to the file access: the access modes of the
// descriptor, FIFOs and devices, and names matched ignoring letter case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/trapped_failure.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::ScratchFolder;

// Checks opening, owning and finding PWAD files against the real file system. The tests ask the
// kernel about a descriptor through fcntl, so the fields of PwadFile are compared with what was
// really opened. Failed opens must throw TrappedFailure and leave no handle behind.
TEST(PwadFile, OpenForReadingNeverGrantsWriting) {
    ScratchFolder folder;
    const std::string path = folder.Write("a.wad", "PWAD");
    for (const bool forWriting : {false, true}) {
        PwadFile pwad;
        OpenPwadFile(pwad, path, forWriting);
        EXPECT_TRUE(pwad.readable);
        EXPECT_EQ(pwad.writable, forWriting);
        // The access mode is a value and not a set of separate bits, so it is masked out of the
        // status flags before it is compared.
        EXPECT_EQ(fcntl(static_cast<int>(pwad.handle), F_GETFL) & O_ACCMODE, forWriting ? O_RDWR : O_RDONLY);
        ClosePwad(pwad);
    }
}

// The open file has one owner, which closes it once however its scope is
// left: moved, the descriptor goes with it; gone, it is closed.
TEST(PwadFile, ClosedOnceByItsLastOwner) {
    ScratchFolder folder;
    const std::string path = folder.Write("a.wad", "PWAD");
    // Kept outside the block, so the number can still be asked about once both owners are gone.
    int descriptor = -1;
    {
        PwadFile first = testing::OpenForTest(path);
        descriptor = static_cast<int>(first.handle);
        PwadFile second = std::move(first);
        // The emptied handle is what keeps the first owner from closing the descriptor a second
        // time.
        EXPECT_EQ(first.handle, NoFileHandle);
        EXPECT_EQ(second.handle, descriptor);
        EXPECT_NE(fcntl(descriptor, F_GETFD), -1) << "still open in its new owner";
    }
    // fcntl fails with -1 on a number that is not open.
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "closed when its owner went";
}

TEST(PwadFile, OpenTurnsAwayWhatIsNotARegularFile) {
    ScratchFolder folder;
    // Nothing ever writes to this FIFO, so an open that waited for a writer would hang the test
    // here.
    const std::string fifo = (folder.path / "pipe.wad").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {(folder.path / "missing.wad").string(), folder.path.string(), fifo, std::string("/dev/null"),
          (folder.path / "missing" / "x.wad").string()}) {
        PwadFile pwad;
        EXPECT_THROW(OpenPwadFile(pwad, path, false), TrappedFailure) << path;
        EXPECT_EQ(pwad.handle, NoFileHandle);
    }
    // A failed open must not create the file it was looking for.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "missing.wad"));
}

TEST(PwadFile, NameIsMatchedIgnoringCaseWhenNoExactFileExists) {
    ScratchFolder folder;
    folder.Write("Level.WAD", "PWAD");
    // These two need a file system that tells letter case apart.
    folder.Write("twin.wad", "PWAD");
    folder.Write("TWIN.WAD", "PWAD");
    const std::string dir = folder.path.string() + "/";
    EXPECT_EQ(ResolvePwadPath(dir + "LEVEL.WAD"), dir + "Level.WAD");
    EXPECT_EQ(ResolvePwadPath(dir + "Level.WAD"), dir + "Level.WAD");
    // An exact name wins, even with a twin that differs in case.
    EXPECT_EQ(ResolvePwadPath(dir + "twin.wad"), dir + "twin.wad");
    // With no match the path comes back unchanged and nothing is thrown.
    EXPECT_EQ(ResolvePwadPath(dir + "none.wad"), dir + "none.wad");
    // Caught by hand because the wording of the cause is checked, including the count of matches.
    try {
        ResolvePwadPath(dir + "Twin.wad");
        ADD_FAILURE() << "two matches: none is taken, and the trap says so";
    } catch (const TrappedFailure& failure) {
        EXPECT_EQ(failure.cause, "cannot open \"" + dir + "Twin.wad\": no file has that name, and 2 have it but for "
                                 "letter case");
    }
}

}  // namespace
}  // namespace orvant
