// The file layer on every system: reads past the end, writes, the lock,
// the signature.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/trapped_failure.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::ReadWholeFile;
using testing::ScratchFolder;
using testing::ShownRow;
using testing::TestConsole;

TEST(PwadFile, ReadsZeroBytesPastTheEnd) {
    ScratchFolder folder;
    PwadFile pwad = testing::OpenForTest(folder.Write("a.wad", "PWADxyz"));
    EXPECT_EQ(Length(pwad), 7);
    EXPECT_EQ(ReadAt(pwad, 0, 4), "PWAD");
    // Straddles the end: offset 6 holds the last byte, z, and offset 7 is already past it.
    EXPECT_EQ(ReadAt(pwad, 6, 2), std::string("z\0", 2));
    EXPECT_EQ(ReadAt(pwad, 7, 4), std::string(4, '\0'));
    EXPECT_EQ(ReadAt(pwad, 100, 1), std::string(1, '\0'));
    EXPECT_THROW(ReadAt(pwad, -1, 4), TrappedFailure);
    ClosePwad(pwad);
}

// ReadAt hands ReadInto a string of zero bytes already; the scan hands it a
// buffer that holds the last block's bytes, so ReadInto must write the zeros.
TEST(PwadFile, ReadIntoWritesZeroBytesPastTheEnd) {
    ScratchFolder folder;
    PwadFile pwad = testing::OpenForTest(folder.Write("a.wad", "PWADxyz"));
    const struct {
        std::int64_t offset;
        std::size_t count;
        std::string bytes;
    } cases[] = {
        {0, 7, "PWADxyz"},
        {4, 6, std::string("xyz\0\0\0", 6)},
        {6, 2, std::string("z\0", 2)},
        {7, 5, std::string(5, '\0')},
        {100, 3, std::string(3, '\0')},
    };
    for (const auto& c : cases) {
        // The filler is not zero, so a byte left unwritten shows up. Reading 6 bytes from offset 4
        // must give xyz and then three zeros over the old 0xAA, while the two spare bytes at the
        // end reveal a write beyond count.
        std::string buffer(c.count + 2, '\xAA');
        ReadInto(pwad, c.offset, buffer.data(), c.count);
        EXPECT_EQ(buffer, c.bytes + "\xAA\xAA") << "from " << c.offset << ": only count bytes are written";
    }
    ClosePwad(pwad);
}

TEST(PwadFile, WriteReplacesBytesAndMayExtend) {
    ScratchFolder folder;
    const std::string path = folder.Write("a.wad", std::string("PWAD\0E1M1", 9));
    PwadFile pwad = testing::OpenForTest(path);
    ASSERT_TRUE(pwad.writable);
    {
        Console console = testing::TestConsole(false);
        const PwadLock lock(console, pwad);
        WriteAt(lock, 5, "MAP02");  // at L - 4: one byte past the end
    }
    ClosePwad(pwad);
    EXPECT_EQ(ReadWholeFile(path), std::string("PWAD\0MAP02", 10));
}

// The lock held through another handle of the file, as another program
// holds it (flock on POSIX, LockFileEx on Windows): the wait is told on the
// screen at once, bounded, and ends in the trap; the file is unchanged.
TEST(PwadLock, HeldByAnotherIsToldAndWaitedForAWhileOnly) {
    const struct {
        const char* what;
        bool held;
        int waitLimitMs;
    } cases[] = {
        {"no other holder: taken at once", false, LockWaitLimitMs},
        {"held on, no time to wait", true, 0},
        {"held on, tried again until the time is up", true, 2 * LockRetryMs + 1},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string bytes("PWAD\0E1M1", 9);
        const std::string path = folder.Write("l.wad", bytes);
        PwadFile holder = testing::OpenForTest(path);
        PwadFile pwad = testing::OpenForTest(path);
        Console holderConsole = TestConsole(false);
        std::optional<PwadLock> held;
        if (c.held) held.emplace(holderConsole, holder);
        EXPECT_EQ(holderConsole.output, "") << c.what;
        Console console = TestConsole(true, 400);  // the folder's path on one row
        std::string cause;
        try {
            const PwadLock lock(console, pwad, c.waitLimitMs);
        } catch (const TrappedFailure& failure) {
            cause = failure.cause;
        }
        if (c.held) {
            EXPECT_NE(ShownRow(console, 1).find("l.wad\" is locked by another program; waiting"), std::string::npos)
                << c.what << ": " << ShownRow(console, 1);
            EXPECT_EQ(ShownRow(console, 2), "") << c.what << ": no key can give up without a terminal's keys";
            EXPECT_NE(cause.find("l.wad\": locked by another program for "), std::string::npos)
                << c.what << ": " << cause;
        } else {
            EXPECT_EQ(ShownRow(console, 1), "") << c.what;
            EXPECT_EQ(cause, "") << c.what;
        }
        held.reset();
        ClosePwad(pwad);
        ClosePwad(holder);
        EXPECT_EQ(ReadWholeFile(path), bytes) << c.what;
    }
}

// A lock let go is taken again by the next run at once: nothing of it stays.
TEST(PwadLock, LetGoWhenItEnds) {
    ScratchFolder folder;
    const std::string path = folder.Write("l.wad", "PWAD");
    PwadFile first = testing::OpenForTest(path);
    PwadFile second = testing::OpenForTest(path);
    Console console = TestConsole(true);
    { const PwadLock lock(console, first, 0); }
    EXPECT_NO_THROW(const PwadLock lock(console, second, 0));
    EXPECT_EQ(ShownRow(console, 1), "");
    ClosePwad(first);
    ClosePwad(second);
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
        const SystemText path = testing::SystemPath(folder.Write("t.wad", c.bytes));
        // A wrong or short signature is reported by a false result and a printed message, not by a
        // throw, so the loop reaches ClosePwad in both outcomes.
        const bool accepted = OpenPwad(console, pwad, path, "T.WAD", false);
        EXPECT_EQ(accepted, c.accepted) << c.bytes;
        EXPECT_EQ(console.output, c.accepted ? "" : "Error: File \"T.WAD\" is not a PWAD\r\n");
        EXPECT_NE(pwad.handle, NoFileHandle) << "left open for the single way out to close";
        ClosePwad(pwad);
    }
}

}  // namespace
}  // namespace orvant
