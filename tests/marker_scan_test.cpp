// The marker scan held to the literal scan across filters, blocks, slices,
// mapped and read blocks and faulting mappings; the filter table's choice;
// the spinner.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <utility>

#include "base/trapped_failure.h"
#include "literal_scan.h"
#include "pwad/marker_scan_blocks.h"
#include "test_support.h"

namespace orvant {

// A filter of the table, by its name in the tests' output.
void PrintTo(const ScanFilterEntry& entry, std::ostream* out);
void PrintTo(const ScanFilterEntry& entry, std::ostream* out) { *out << entry.name; }

namespace {

using testing::Bytes;
using testing::LiteralScan;
using testing::Marker;
using testing::NamesOf;
using testing::ScratchFolder;
using testing::TestConsole;

const std::string Stop("\xFF\x0C\x00\x00", 4);
// The scan's filters, from its table. Asked for one that this build or this
// processor lacks, the scan runs the best it has instead; so the tests run
// only the filters the machine has, and a test of one filter is skipped,
// saying so, where the machine lacks it.
// Scans with each of the filters the machine runs, mapped and read, and
// checks each against the literal scan.
ScanOutput ScanBytesWith(std::span<const ScanFilterEntry> filters, const std::string& bytes, std::string_view oldmap,
                         std::size_t blockWindows = ScanBlockWindows, std::string_view newmap = {}) {
    ScratchFolder folder;
    PwadFile pwad = testing::OpenForTest(folder.Write("scan.wad", bytes));
    const ScanOutput literal = LiteralScan(bytes, oldmap, newmap);
    ScanOutput output;
    for (const ScanFilterEntry& entry : filters) {
        if (!MachineRuns(entry.filter)) continue;
        for (const bool mapBlocks : {true, false}) {
            Console console = TestConsole(false);
            output = ScanInBlocks(console, pwad, ReadSoundDirectory(pwad), oldmap, {blockWindows, entry.filter, mapBlocks},
                                  newmap);
            EXPECT_EQ(testing::ScanDifference(output, literal), "")
                << "block scan with the " << entry.name << " filter" << (mapBlocks ? ", mapped," : ", read,")
                << " differs from the literal scan";
        }
    }
    ClosePwad(pwad);
    return output;
}

ScanOutput ScanBytes(const std::string& bytes, std::string_view oldmap,
                     std::size_t blockWindows = ScanBlockWindows) {
    return ScanBytesWith(ScanFilters, bytes, oldmap, blockWindows);
}

// The tests of one filter, one instance per filter, named after it.
class ScanFilterTest : public ::testing::TestWithParam<ScanFilterEntry> {
protected:
    void SetUp() override {
        if (!MachineRuns(GetParam().filter)) {
            GTEST_SKIP() << "this build or processor has no " << GetParam().name << " filter";
        }
    }
    ScanOutput Scan(const std::string& bytes, std::string_view oldmap, std::size_t blockWindows = ScanBlockWindows) {
        return ScanBytesWith(std::span<const ScanFilterEntry>(&GetParam(), 1), bytes, oldmap, blockWindows);
    }
};

INSTANTIATE_TEST_SUITE_P(MarkerScan, ScanFilterTest, ::testing::ValuesIn(ScanFilters),
                         [](const ::testing::TestParamInfo<ScanFilterEntry>& entry) { return std::string(entry.param.name); });

// ORVANT_SCAN_FILTER's values: a filter this machine runs is taken as it
// is named; unset or empty, the best; any other value, the best with a note
// that names the value and the filter taken.
TEST(ScanFilterChoice, TakesTheNamedFilterWhereItRunsElseTheBestWithANote) {
    const ScanFilter best = ChooseScanFilter(nullptr).filter;
    const auto firstRun = std::find_if(std::begin(ScanFilters), std::end(ScanFilters),
                                       [](const ScanFilterEntry& entry) { return MachineRuns(entry.filter); });
    ASSERT_NE(firstRun, std::end(ScanFilters));
    EXPECT_EQ(best, firstRun->filter) << "the best is the first of the table that runs";
    const std::string bestName = FilterEntry(best).name;
    const std::string note = ": no filter of that name runs here; the " + bestName + " filter scans instead";
    struct Case {
        const char* asked;
        ScanFilter filter;
        std::string note;
    };
    std::vector<Case> cases = {{nullptr, best, ""}, {"", best, ""}, {"portable", ScanFilter::Portable, ""},
                               {"mmx", best, "ORVANT_SCAN_FILTER=mmx" + note},
                               {"Portable", best, "ORVANT_SCAN_FILTER=Portable" + note},
                               {"sse2 ", best, "ORVANT_SCAN_FILTER=sse2 " + note}};
    for (const ScanFilterEntry& entry : ScanFilters) {
        if (MachineRuns(entry.filter)) {
            cases.push_back({entry.name, entry.filter, ""});
        } else {
            cases.push_back({entry.name, best, "ORVANT_SCAN_FILTER=" + std::string(entry.name) + note});
        }
    }
    // The names as the manual page gives them, not as the table spells them:
    // each that this machine runs takes its filter.
    const std::pair<const char*, ScanFilter> documented[] = {
        {"avx2", ScanFilter::Avx2}, {"sse2", ScanFilter::Sse2}, {"neon", ScanFilter::Neon},
        {"portable", ScanFilter::Portable}};
    for (const auto& [name, filter] : documented) {
        cases.push_back(MachineRuns(filter) ? Case{name, filter, ""}
                                            : Case{name, best, "ORVANT_SCAN_FILTER=" + std::string(name) + note});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked != nullptr ? c.asked : "(unset)");
        const FilterChoice choice = ChooseScanFilter(c.asked);
        EXPECT_EQ(choice.filter, c.filter);
        EXPECT_EQ(choice.note, c.note);
    }
}

TEST(MarkerScan, ListsMarkersAsTheBytesSayInScanOrder) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;  // nearest the end of the file first
    } cases[] = {
        {"signature only", "PWAD", {}},
        {"one window", "PWADx", {}},
        {"three levels", "PWAD" + Marker("E1M3") + Marker("E1M1") + Marker("E1M2") + "xx",
         {"E1M2", "E1M1", "E1M3"}},
        {"all prefixes", "PWAD" + Marker("E2M9") + Marker("E3M1") + Marker("E4M4") + Marker("MAP07") + "x",
         {"MAP07", "E4M4", "E3M1", "E2M9"}},
        {"directory name", "PWAD" + Marker("MAPINFO") + "\0\0", {"MAPIN"}},
        {"not digits", "PWAD" + Marker("MAPxy") + Marker("E1M?"), {"E1M?", "MAPxy"}},
        {"near misses", "PWAD" + Marker("E5M1") + Marker("e1m1") + Marker("MA") + "x" + Marker("map01") +
                            "xE1M1" + Marker("E0M1"),
         {}},
        {"repeated", "PWAD" + Marker("E1M1") + Marker("E1M1") + "x", {"E1M1", "E1M1"}},
        {"MAP at the last window", "PWADxx" + Marker("MAP") + "9", {std::string("MAP9\0", 5)}},
        {"ExMy at the last window", "PWADxx" + Marker("E1M") + "7", {"E1M7"}},
        {"stop pattern hides", "PWAD" + Marker("E1M1") + Stop + Marker("E1M2") + "x", {"E1M2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanOutput output = ScanBytes(c.bytes, "");
        EXPECT_FALSE(output.result.found);
        EXPECT_EQ(NamesOf(output), c.names);
    }
}

// The smallest PWADs, each with as much of a marker as it holds in the lowest
// window that can hold one (offset 4, just after the signature): the scan's
// last windows, down to offset 0, in every filter and access mode.
TEST(MarkerScan, SmallestPwadsScanDownToTheirFirstWindow) {
    const struct {
        std::string bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"PWAD", {}},
        {std::string("PWAD\0", 5), {}},
        {"PWAD" + Marker("E"), {}},
        {"PWAD" + Marker("E1"), {}},
        {"PWAD" + Marker("E1M"), {}},
        {"PWAD" + Marker("E1M1"), {"E1M1"}},
        {"PWAD" + Marker("MAP0"), {std::string("MAP0\0", 5)}},
        {"PWAD" + Marker("E1M1") + "x", {"E1M1"}},
        {"PWAD" + Marker("MAP01"), {"MAP01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes");
        EXPECT_EQ(NamesOf(ScanBytes(c.bytes, "")), c.names);
        if (!c.names.empty()) {
            const ScanOutput rename = ScanBytes(c.bytes, c.names[0]);
            EXPECT_TRUE(rename.result.found);
            EXPECT_EQ(rename.result.windowOffset, 4);
        }
    }
}

TEST(MarkerScan, RenameRunStopsAtTheMarkerNearestTheEnd) {
    const std::string bytes = "PWAD" + Marker("E1M1") + "ab" + Marker("E1M10") + "cd" + Marker("MAP05");
    const ScanOutput output = ScanBytes(bytes, "E1M1");
    ASSERT_TRUE(output.result.found);
    EXPECT_EQ(output.result.windowOffset, 11) << "E1M10 counts as E1M1";
    EXPECT_EQ(output.result.windowBytes, Marker("E1M"));
    EXPECT_EQ(output.result.numberBytes, "1");
    EXPECT_TRUE(output.foundLevels.names.empty()) << "a rename run records nothing";
    EXPECT_EQ(output.spinnerSteps, static_cast<std::int64_t>(bytes.size()) - 5 - 11);
}

// A rename that must know whether newmap's slot is taken seeks its marker in
// the same scan: on past oldmap's marker, until it has met both, as a
// listing would meet them (not past the stop pattern).
TEST(MarkerScan, RenameRunSeeksNewmapOnEitherSideOfItsMarker) {
    const std::string bytes = "PWAD" + Marker("MAP01") + "ab" + Marker("MAP02") + "ab" + Marker("MAP01") + "cd" +
                              Marker("MAP03") + "ef";
    const auto steps = [&bytes](std::int64_t windowOffset) {
        return static_cast<std::int64_t>(bytes.size()) - 5 - windowOffset;
    };
    const struct {
        const char* newmap;
        bool met;
        std::int64_t steps;
    } cases[] = {
        {"MAP02", true, steps(12)},      // nearer the start: the scan ends at it
        {"MAP03", true, steps(20)},      // nearer the end: the scan ends at oldmap's marker
        {"MAP04", false, steps(0) + 1},  // nowhere: the scan runs to the start
        {"MAP01", false, steps(20)},     // oldmap itself is not sought
        {"", false, steps(20)},
    };
    for (const auto& c : cases) {
        const ScanOutput output = ScanBytesWith(ScanFilters, bytes, "MAP01", ScanBlockWindows, c.newmap);
        ASSERT_TRUE(output.result.found) << c.newmap;
        EXPECT_EQ(output.result.windowOffset, 20) << c.newmap << ": the marker nearest the end";
        EXPECT_EQ(output.newmapMet, c.met) << c.newmap;
        EXPECT_EQ(output.spinnerSteps, c.steps) << c.newmap;
        EXPECT_TRUE(output.foundLevels.names.empty()) << c.newmap;
    }
    const std::string stopped = "PWAD" + Marker("MAP02") + Stop + Marker("MAP01");
    EXPECT_FALSE(ScanBytesWith(ScanFilters, stopped, "MAP01", ScanBlockWindows, "MAP02").newmapMet);
    EXPECT_FALSE(ScanBytesWith(ScanFilters, bytes, "", ScanBlockWindows, "MAP02").newmapMet) << "a listing seeks nothing";
}

TEST(MarkerScan, RenameRunMissesAMarkerBehindTheStopPattern) {
    const ScanOutput output = ScanBytes("PWAD" + Marker("MAP01") + Stop + "xx", "MAP01");
    EXPECT_FALSE(output.result.found);
    EXPECT_EQ(output.spinnerSteps, 2) << "the stop pattern's step is counted";
    EXPECT_FALSE(ScanBytes("PWAD" + Marker("MAP02"), "MAP01").result.found);
}

// One marker, or one stop pattern, alone in filler that no first test lets
// through: at every lane of a 128-window chunk, the widest (lane 128 + i of
// the file, so that it lies inside a whole chunk of every filter), in one
// block and in blocks of 128 windows, where the last lanes' bytes run into
// the next block.
// Random data is so dense in zero, E and M bytes that it rarely leaves a
// lane alone in its chunk; here each lane must be found by itself.
TEST_P(ScanFilterTest, FindsAMarkerAloneAtEveryLane) {
    const std::vector<std::pair<std::string, std::string_view>> patterns = {
        {Marker("E2M7"), "E2M7"}, {Marker("MAP31"), "MAP31"}, {Stop, ""}};
    for (const auto& [pattern, oldmap] : patterns) {
        for (const std::size_t blockWindows : {ScanBlockWindows, std::size_t{128}}) {
            for (std::size_t lane = 0; lane < 128; ++lane) {
                std::string bytes = "PWAD" + std::string(508, 'x');
                bytes.replace(128 + lane, pattern.size(), pattern);
                bytes.replace(bytes.size() - 6, 5, Marker("E1M1"));  // above a stop pattern, found anyway
                SCOPED_TRACE("lane " + std::to_string(lane) + ", blocks of " + std::to_string(blockWindows));
                Scan(bytes, "", blockWindows);
                if (!oldmap.empty()) {
                    EXPECT_TRUE(Scan(bytes, oldmap, blockWindows).result.found);
                }
                if (HasFailure()) return;
            }
        }
    }
}

// Every one of the 65,536 byte pairs, in each place where a filter's two
// stages test a pair of a window's bytes: as its first and second bytes (the
// pair test), followed by each third and fourth byte that a marker or the
// stop pattern has; and as its second and fourth (the triple test), around
// each first and third byte that they have. A filter must pass on to the
// window's visit every window the plain window-by-window test accepts. A
// file for each first byte of the pair; each window stands alone between
// bytes that no marker or stop pattern holds, and those that are the stop
// pattern come first, below the rest, so that the scan meets all the others
// before it ends at one.
TEST_P(ScanFilterTest, PassesEveryWindowThePlainTestAccepts) {
    for (int first = 0; first < 256; ++first) {
        const char a = static_cast<char>(first);
        std::vector<std::string> windows;
        for (int second = 0; second < 256; ++second) {
            const char b = static_cast<char>(second);
            for (const std::string& window : {std::string{a, b, '1', 'M'}, std::string{a, b, 'A', 'P'},
                                              std::string{a, b, '\0', '\0'}, std::string{'\0', a, '4', b},
                                              std::string{'\0', a, 'A', b}, std::string{'\xFF', a, '\0', b}}) {
                windows.push_back(window);
            }
        }
        std::stable_partition(windows.begin(), windows.end(), [](const std::string& w) { return w == Stop; });
        std::string bytes = "PWAD";
        for (const std::string& window : windows) bytes += "xxx" + window;
        bytes += "xxxxx";
        SCOPED_TRACE("first byte of the pair " + std::to_string(first));
        Scan(bytes, "");
        if (HasFailure()) return;
    }
}

// Random files over the alphabet the scan cares about, cut into blocks of
// many sizes, so that markers, stop patterns and near misses fall on and
// across every kind of block and vector chunk boundary.
TEST(MarkerScan, BlockScanAgreesWithTheLiteralScan) {
    std::mt19937 random(20261222);
    const std::string alphabet = Bytes({0, 0, 0, 'E', 'M', 'A', 'P', '1', '2', '4', '5', 0xFF, 0x0C, 'e', 'x'});
    const std::vector<std::string> fragments = {Marker("E1M1"), Marker("MAP01"), Marker("E4M"), Stop,
                                                Marker("MAP"), Marker("E5M1"), Marker("ma"), Stop.substr(0, 3)};
    const std::vector<std::string> oldmaps = {"", "E1M1", "MAP01", "E4M9"};
    // newmap, sought besides oldmap, drawn apart so that the files stay those
    // drawn before it was.
    std::mt19937 seekRandom(20261225);
    const std::vector<std::string> newmaps = {"", "MAP01", "E1M1", "E4M1"};
    for (int trial = 0; trial < 2000; ++trial) {
        std::string bytes;
        const std::size_t size = random() % 1500;
        while (bytes.size() < size) {
            if (random() % 4 == 0) {
                bytes += fragments[random() % fragments.size()];
            } else {
                bytes += alphabet[random() % alphabet.size()];
            }
        }
        const std::size_t blockWindows = 1 + random() % 300;
        const std::string& oldmap = oldmaps[random() % oldmaps.size()];
        ScanBytesWith(ScanFilters, bytes, oldmap, blockWindows, newmaps[seekRandom() % newmaps.size()]);
        if (HasFailure()) {
            ADD_FAILURE() << "trial " << trial << " block " << blockWindows << " size " << bytes.size();
            return;
        }
    }
}

// A PWAD's header for a directory of count entries at offset.
std::string Header(std::int64_t count, std::int64_t offset) {
    return "PWAD" + testing::LittleEndian32(count) + testing::LittleEndian32(offset);
}

// Where the directory is sound, it alone holds the levels: markers' bytes
// outside its entries' names are passed over and counted, and the stop bytes
// end the scan only below it. Held to the literal scan in each filter.
TEST(MarkerScan, WhereTheDirectoryIsSoundOnlyItsEntriesAreMarkers) {
    using testing::DirectoryEntry;
    const std::string live = testing::WadWithLumps({"MAP01", "THINGS", "MAP02", "THINGS"});
    const std::string lump = "x" + Marker("E1M1") + "x" + Marker("MAPINFO") + "x";
    const auto lumpSize = static_cast<std::int64_t>(lump.size());
    const std::string afterLump = DirectoryEntry(12, 0, "MAP01") + DirectoryEntry(12, lumpSize, "SCRIPTS");
    const std::string belowStop = Marker("E1M2") + Stop + "xx" + Marker("E1M3") + "x";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;  // nearest the end of the file first
        std::int64_t passedOver;
    } cases[] = {
        {"the entries alone", live, {"MAP02", "MAP01"}, 0},
        {"a stale tail", live + DirectoryEntry(12, 0, "MAP01") + DirectoryEntry(12, 0, "MAP03"), {"MAP02", "MAP01"}, 2},
        {"markers' bytes in a lump before the directory", Header(2, 12 + lumpSize) + lump + afterLump, {"MAP01"}, 2},
        {"markers' bytes in a lump after a directory that stands first",
         Header(2, 12) + DirectoryEntry(44, 0, "MAP01") + DirectoryEntry(44, lumpSize, "SCRIPTS") + lump, {"MAP01"}, 2},
        {"an entry that begins as a level's name", Header(1, 12) + DirectoryEntry(28, 2, "MAPINFO") + "xx", {"MAPIN"}, 0},
        {"the stop bytes as a lump's size", live + DirectoryEntry(12, 3327, "D_RUNNIN"), {"MAP02", "MAP01"}, 0},
        {"the stop bytes as a lump's offset", live + DirectoryEntry(3327, 0, "D_RUNNIN"), {"MAP02", "MAP01"}, 0},
        {"the stop bytes in a stale tail", live + DirectoryEntry(12, 0, "MAP03") + DirectoryEntry(12, 3327, "D_RUNNIN"),
         {"MAP02", "MAP01"}, 1},
        {"the stop bytes in lumps after a directory that stands first",
         Header(1, 12) + DirectoryEntry(28, 0, "E1M1") + Stop + Marker("E1M2"), {"E1M1"}, 1},
        {"the stop bytes below the directory end the scan",
         Header(1, 12 + static_cast<std::int64_t>(belowStop.size())) + belowStop + DirectoryEntry(12, 0, "E1M1"),
         {"E1M1"}, 1},
        {"a sound directory of no entries", Header(0, 12) + Marker("MAP01"), {}, 1},
        {"a directory out of step with its entries", Header(1, 12) + "x" + DirectoryEntry(12, 0, "MAP01"), {}, 1},
        {"a directory past the file's end: the bytes alone", Header(2, 12) + DirectoryEntry(12, 0, "MAP01"),
         {"MAP01"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanOutput output = ScanBytes(c.bytes, "");
        EXPECT_EQ(NamesOf(output), c.names);
        EXPECT_EQ(output.namesOutsideDirectory, c.passedOver);
        for (const std::string& name : c.names) EXPECT_TRUE(ScanBytes(c.bytes, name).result.found) << name;
        EXPECT_FALSE(ScanBytes(c.bytes, "E1M2").result.found);
    }
}

// Random PWADs with a sound directory wherever it may stand (at the end, in
// the middle, first), its entries named as levels and as other lumps, their
// offsets and sizes the stop bytes now and then, random bytes around it that
// hold markers' bytes and stop bytes: the block scan agrees with the literal
// scan.
TEST(MarkerScan, BlockScanAgreesWithTheLiteralScanAroundASoundDirectory) {
    std::mt19937 random(20270102);
    const std::vector<std::string> fragments = {Marker("E1M1"), Marker("MAP01"), Stop, Marker("MAP02"), "xy", "\0"};
    const std::vector<std::string> names = {"E1M1", "MAP01", "MAP02", "MAPINFO", "THINGS", "GL_MAP01", "E4M9"};
    const std::vector<std::string> oldmaps = {"", "E1M1", "MAP01", "E4M9"};
    const std::vector<std::string> newmaps = {"", "MAP01", "MAP02", "E1M1"};
    const auto randomBytes = [&](std::size_t size) {
        std::string bytes;
        while (bytes.size() < size) bytes += fragments[random() % fragments.size()];
        return bytes;
    };
    for (int trial = 0; trial < 1000; ++trial) {
        const std::size_t count = random() % 12;
        std::string entries;
        for (std::size_t i = 0; i < count; ++i) {
            const bool stop = random() % 5 == 0;
            entries += testing::DirectoryEntry(stop && random() % 2 ? 3327 : 12, stop ? 3327 : random() % 3,
                                               names[random() % names.size()]);
        }
        const std::string before = randomBytes(random() % 300);
        const std::string after = randomBytes(random() % 300);
        const std::string bytes = Header(static_cast<std::int64_t>(count), static_cast<std::int64_t>(12 + before.size())) +
                                  before + entries + after;
        const std::size_t blockWindows = 1 + random() % 300;
        ScanBytesWith(ScanFilters, bytes, oldmaps[random() % oldmaps.size()], blockWindows,
                      newmaps[random() % newmaps.size()]);
        if (HasFailure()) {
            ADD_FAILURE() << "trial " << trial << " block " << blockWindows << " size " << bytes.size();
            return;
        }
    }
}

TEST(MarkerScan, BlockScanAgreesAcrossFullSizeBlocks) {
    std::string bytes(2 * ScanBlockWindows + 37, 'x');
    for (const std::size_t at : {std::size_t{4}, ScanBlockWindows - 3, ScanBlockWindows + 30,
                                 2 * ScanBlockWindows - 1000, 2 * ScanBlockWindows + 10, bytes.size() - 6}) {
        bytes.replace(at, 6, Marker("MAP03"));
    }
    bytes.replace(ScanBlockWindows + 100, 4, Stop);
    EXPECT_EQ(NamesOf(ScanBytes(bytes, "")).size(), 3u) << "the stop pattern hides the lower three";
    EXPECT_TRUE(ScanBytes(bytes, "MAP03").result.found);
}

// A slice packed with more markers than one call of the window scan hands
// over: the names leave it in batches, each call going on from the window
// below the last name, so none is met twice or missed at a batch's edge,
// mapped, read, or mapped with a fault in a later batch.
TEST(MarkerScan, ListingOfManyBatchesOfNamesAgreesWithTheLiteralScan) {
    std::string bytes = "PWAD";
    for (std::size_t i = 0; i < 3 * BatchNames + 5; ++i) {
        bytes += Marker(i % 3 == 0 ? "E2M" + std::to_string(1 + i % 9) : "MAP" + std::to_string(10 + i % 23));
        if (i % 7 == 0) bytes += 'x';
    }
    EXPECT_EQ(NamesOf(ScanBytes(bytes, "")).size(), 3 * BatchNames + 5);
    ScratchFolder folder;
    PwadFile pwad = testing::OpenForTest(folder.Write("packed.wad", bytes));
    const ScanOutput literal = LiteralScan(bytes, "", "");
    for (const std::int64_t faultAt : {std::int64_t{60}, static_cast<std::int64_t>(bytes.size() / 2)}) {
        Console console = TestConsole(false);
        const ScanOutput output = ScanInBlocks(console, pwad, std::nullopt, "", {ScanBlockWindows, ScanFilter::Widest, true, faultAt});
        EXPECT_EQ(testing::ScanDifference(output, literal), "") << "fault at " << faultAt;
    }
    ClosePwad(pwad);
}

// A stop pattern whose last zero is the zero of a batch's last name: the
// next call goes on from the window just below that name, so it meets the
// pattern, and the markers under it stay hidden.
TEST(MarkerScan, StopPatternRightBelowABatchsLastNameEndsTheScan) {
    std::string bytes = "PWAD" + Marker("E1M1") + Marker("MAP09") + std::string(Stop, 0, 3);
    for (std::size_t i = 0; i < BatchNames; ++i) bytes += Marker("MAP" + std::to_string(10 + i % 23));
    EXPECT_EQ(NamesOf(ScanBytes(bytes, "")).size(), BatchNames);
}

// A mapped block that faults part way through its scan (at the tuning's
// faultAt, as where the file shrinks under the mapping) is read again as a
// whole: what its scan met before the fault counts once. On Windows the
// fault is contained and the view read by ReadFile; the scan agrees all the same.
// With a sound directory of no entries, every marker's bytes are passed
// over, and counted once too, a fault in a later slice of a block among them.
TEST(MarkerScan, MappedBlockFaultingPartWayAgreesWithTheLiteralScan) {
    std::string unsound = "PWAD" + std::string(100'000, 'x');
    std::string longer = Header(0, 12) + std::string(600'000, 'x');
    for (std::size_t at = 50; at + 6 < longer.size(); at += 7'919) longer.replace(at, 6, Marker("MAP07"));
    for (std::size_t at = 50; at + 6 < unsound.size(); at += 7'919) unsound.replace(at, 6, Marker("MAP07"));
    unsound.replace(30'011, 6, Marker("MAP02"));  // between two blocks' MAP07 markers, sought as newmap
    const std::string sound = Header(0, 12) + unsound.substr(12);
    const std::pair<std::string_view, std::string_view> runs[] = {
        {"", ""}, {"MAP07", ""}, {"E1M1", ""}, {"MAP07", "MAP02"}, {"MAP07", "MAP03"}};
    const std::string* const files[] = {&unsound, &sound, &longer};
    for (const std::string* file : files) {
        const std::string& bytes = *file;
        ScratchFolder folder;
        PwadFile pwad = testing::OpenForTest(folder.Write("fault.wad", bytes));
        for (const auto& [oldmap, newmap] : runs) {
            const ScanOutput literal = LiteralScan(bytes, oldmap, newmap);
            for (const std::size_t blockWindows : {ScanBlockWindows, std::size_t{30'000}}) {
                for (const std::int64_t faultAt : {60, 20'000, 45'000, 99'990}) {
                    for (const ScanFilterEntry& entry : ScanFilters) {
                        if (!MachineRuns(entry.filter)) continue;
                        Console console = TestConsole(false);
                        const ScanOutput output =
                            ScanInBlocks(console, pwad, ReadSoundDirectory(pwad), oldmap,
                                         {blockWindows, entry.filter, true, faultAt}, newmap);
                        EXPECT_EQ(testing::ScanDifference(output, literal), "")
                            << "oldmap " << oldmap << ", newmap " << newmap << ", blocks of " << blockWindows
                            << ", fault at " << faultAt << ", the " << entry.name << " filter"
                            << (file != &unsound ? ", sound directory" : "");
                    }
                }
            }
        }
        ClosePwad(pwad);
    }
}

struct SpinnerCase {
    std::int64_t steps;
    char glyph;
};

TEST(MarkerScan, SpinnerShowsTheGlyphOfTheLastStep) {
    const SpinnerCase cases[] = {{1, 0}, {49, 0}, {50, '\\'}, {100, '|'}, {150, '/'},
                                 {200, '-'}, {250, '\\'}, {1000, '-'}};
    ScratchFolder folder;
    for (const SpinnerCase& c : cases) {
        PwadFile pwad = testing::OpenForTest(folder.Write("s.wad", std::string(static_cast<std::size_t>(c.steps) + 4, 'x')));
        Console console = TestConsole(true, 80, 25, 24);
        const ScanOutput output = ScanLevelMarkers(console, pwad, std::nullopt, "");
        ClosePwad(pwad);
        EXPECT_EQ(output.spinnerSteps, c.steps);
        const std::string expected = c.glyph ? std::string("Scanning ") + c.glyph : "Scanning";
        EXPECT_EQ(testing::ShownRow(console, 23), expected) << c.steps;
        EXPECT_EQ(console.screen.row, 24);
        EXPECT_EQ(console.screen.column, 1);
    }
}

// The redraw decision, checked after every slice of windows: at most one
// glyph per interval, whatever the speed of the disk, the first glyph and
// the scan's last at once, and never the glyph already shown.
TEST(MarkerScan, SpinnerRedrawsAtMostEveryIntervalWithTheGlyphOfItsSteps) {
    using std::chrono::milliseconds;
    const SpinnerClock::time_point t0 = SpinnerClock::time_point{} + std::chrono::hours(1);
    const struct {
        const char* what;
        std::int64_t steps;
        char shown;
        milliseconds sinceLastDrawn;
        bool last;
        char glyph;  // 0: no redraw
    } cases[] = {
        {"before the first glyph's step", 49, 0, milliseconds(0), false, 0},
        {"the first glyph at once", 50, 0, milliseconds(0), false, '\\'},
        {"the same glyph again is not drawn", 250, '\\', milliseconds(500), false, 0},
        {"another glyph too soon", 100, '\\', milliseconds(10), false, 0},
        {"another glyph just before the interval", 100, '\\', milliseconds(32), false, 0},
        {"another glyph once the interval is over", 100, '\\', milliseconds(33), false, '|'},
        {"a slow disk: a slice later, any glyph the position gives", 8'388'608 + 150, '|', milliseconds(40),
         false, '/'},
        {"the scan's last glyph even too soon", 200, '/', milliseconds(1), true, '-'},
        {"the scan's last glyph, already shown", 200, '-', milliseconds(1), true, 0},
    };
    for (const auto& c : cases) {
        const SpinnerView view{c.shown, t0};
        EXPECT_EQ(SpinnerRedrawGlyph(view, c.steps, t0 + c.sinceLastDrawn, c.last), c.glyph) << c.what;
    }
}

TEST(MarkerScan, RedirectedOutputGetsNoSpinner) {
    ScratchFolder folder;
    PwadFile pwad = testing::OpenForTest(folder.Write("s.wad", std::string(5000, 'x')));
    Console console = TestConsole(false);
    ScanLevelMarkers(console, pwad, std::nullopt, "");
    ClosePwad(pwad);
    EXPECT_EQ(console.output, "Scanning\r\n");
}

}  // namespace
}  // namespace orvant
