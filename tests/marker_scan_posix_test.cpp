// A file that shrinks under the scan's mapping, as POSIX systems allow: the
// fault is caught in the scan of the block, and the handler there was stays.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

#include "pwad/marker_scan_blocks.h"
#include "test_support.h"
#include "view_faults.h"

namespace orvant {
namespace {

using testing::ScratchFolder;

using testing::Marker;

TEST(MarkerScan, MappedBlockOfAShrunkenFileFaultsWithoutEndingTheProcess) {
    ScratchFolder folder;
    const std::string bytes = "PWAD" + std::string(20000, 'x') + Marker("MAP01") + std::string(9000, 'y');
    const std::string path = folder.Write("shrinking.wad", bytes);
    PwadFile pwad = testing::OpenForTest(path);
    MappedBytes mapped = MapBytes(pwad, 0, bytes.size());
    ASSERT_NE(mapped.bytes, nullptr);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);

    struct sigaction before {};
    sigaction(SIGBUS, nullptr, &before);
    const auto scan = std::make_unique<WindowScan>();
    const auto top = static_cast<std::int64_t>(bytes.size()) - 6;
    StartWindowScan(*scan, "", "", top + 1, ScanFilter::Widest);
    {
        const MappedGuard guard(mapped);
        EXPECT_EQ(ScanMappedBytes(*scan, mapped, mapped.bytes, 0, top), MappedScan::Faulted);
    }
    UnmapBytes(mapped);
    struct sigaction after {};
    sigaction(SIGBUS, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ClosePwad(pwad);
}

// The tests' fault of a mapped block comes where they ask, and no sooner:
// the windows above its page scan without it.
TEST(MarkerScan, MappedBlockFaultsWhereTheTestAsks) {
    ScratchFolder folder;
    const std::string bytes = "PWAD" + std::string(20000, 'x') + Marker("MAP01") + std::string(9000, 'y');
    PwadFile pwad = testing::OpenForTest(folder.Write("faulting.wad", bytes));
    const testing::ViewFaultAt fault(1000);
    MappedBytes mapped = MapBytes(pwad, 0, bytes.size());
    ASSERT_NE(mapped.bytes, nullptr);
    const auto scan = std::make_unique<WindowScan>();
    const auto top = static_cast<std::int64_t>(bytes.size()) - 6;
    StartWindowScan(*scan, "", "", top + 1, ScanFilter::Widest);
    const MappedGuard guard(mapped);
    const auto abovePage = static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));  // the faulting page ends there
    EXPECT_EQ(ScanMappedBytes(*scan, mapped, mapped.bytes + abovePage, abovePage, top), MappedScan::Finished);
    EXPECT_EQ(scan->nameCount, 1u) << "MAP01, above the faulting page, was met";
    StartWindowScan(*scan, "", "", top + 1, ScanFilter::Widest);
    EXPECT_EQ(ScanMappedBytes(*scan, mapped, mapped.bytes, 0, top), MappedScan::Faulted);
    UnmapBytes(mapped);
    ClosePwad(pwad);
}

}  // namespace
}  // namespace orvant
