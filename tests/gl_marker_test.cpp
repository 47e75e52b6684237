// The GL marker's search and its move with the level.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "pwad/gl_marker.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::DirectoryEntry;
using testing::LittleEndian32;

// Twelve bytes: the magic, then two 32-bit fields. Both parameters are 64-bit, so a case can pass
// 0x80000001 to set a field's top bit as readily as it passes -1.
std::string Header(std::int64_t count, std::int64_t offset) {
    return "PWAD" + LittleEndian32(count) + LittleEndian32(offset);
}

// A directory is sound when its offset is at or after byte 12, neither field is negative, and
// offset plus 16 times count stays within the length. Two entries at 100 end at 132, which is
// accepted at length 132 and refused at 131. The overflow case needs 64-bit arithmetic: 0x7FFFFFFF
// times 16, cut to 32 bits, is -16, and 12 - 16 would seem to lie within the file.
TEST(GlMarker, DirectoryIsSoundOnlyWhenItLiesWholeInTheFile) {
    const struct {
        const char* what;
        std::string header;
        std::int64_t length;
        bool sound;
    } cases[] = {
        {"two entries at the end", Header(2, 100), 132, true},
        {"no entries, offset at the end", Header(0, 132), 132, true},
        {"right after the header", Header(1, 12), 28, true},
        {"one byte short", Header(2, 100), 131, false},
        {"past the end", Header(1, 140), 132, false},
        {"over the header", Header(1, 4), 132, false},
        {"negative count", Header(-1, 100), 132, false},
        {"negative offset", Header(1, -16), 132, false},
        {"count that overflows 32 bits times 16", Header(0x7FFFFFFF, 12), 132, false},
        {"largest offset", Header(0, 0x7FFFFFFF), 132, false},
        {"count and offset with the top bit set", Header(0x80000001, 0x80000010), 132, false},
        {"header cut short", Header(0, 12).substr(0, 11), 132, false},
    };
    for (const auto& c : cases) {
        const std::optional<PwadDirectory> directory = SoundDirectory(c.header, c.length);
        EXPECT_EQ(directory.has_value(), c.sound) << c.what;
    }
    // Four different bytes make a wrong byte order show as another number; the length leaves room
    // for exactly the three entries of 48 bytes.
    const auto directory = SoundDirectory(Header(3, 0x01020304), 0x01020304 + 48);
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->count, 3);
    EXPECT_EQ(directory->offset, 0x01020304) << "little-endian";
}

// The name of entry i lies at offset + 16 * i + 8, and EntryNamedAt inverts that. Being a multiple
// of 16 away is not enough: 92 is exactly one entry before 108 and 156 one entry after 140, so the
// index needs both its bounds checked.
TEST(GlMarker, MarkerMustBeAnEntrysName) {
    const PwadDirectory directory{100, 3};  // names at 108, 124, 140
    EXPECT_EQ(EntryNamedAt(directory, 108), 0);
    EXPECT_EQ(EntryNamedAt(directory, 140), 2);
    EXPECT_EQ(EntryNamedAt(directory, 156), std::nullopt) << "one past the last entry";
    EXPECT_EQ(EntryNamedAt(directory, 109), std::nullopt) << "inside a name";
    EXPECT_EQ(EntryNamedAt(directory, 100), std::nullopt) << "an entry's offset field";
    EXPECT_EQ(EntryNamedAt(directory, 92), std::nullopt) << "before the directory";
    EXPECT_EQ(EntryNameAt(directory, 2), 140);
}

TEST(GlMarker, NameIsPaddedToEightBytes) {
    EXPECT_EQ(GlMarkerName("MAP01"), "GL_MAP01");
    // The length 8 keeps the padding zero; without it the expected string would stop at seven
    // characters.
    EXPECT_EQ(GlMarkerName("E1M1"), std::string("GL_E1M1\0", 8));
}

// Raw directory bytes, 16 for each name. The searches look at names alone, so the same offset and
// size serve for all.
std::string Entries(std::initializer_list<std::string_view> names) {
    std::string entries;
    for (const std::string_view name : names) entries += DirectoryEntry(0, 4, name);
    return entries;
}

// The entries stand for those that follow the level's own marker. Whichever comes first, the GL
// marker sought or another level's name, decides the outcome, so a GL_MAP01 behind MAP02 is not
// taken.
TEST(GlMarker, SearchStopsAtTheNextLevel) {
    const std::string gl = GlMarkerName("MAP01");
    const struct {
        const char* what;
        std::string entries;
        SearchOutcome outcome;
        // Counted from the first entry given: where the search stopped, or 0 with NotYet. The part
        // entry case has 24 bytes, one whole entry and half of another, and the half is not
        // matched although its bytes spell the name.
        std::int64_t index;
    } cases[] = {
        {"after the level's lumps", Entries({"THINGS", "NODES", "BLOCKMAP", "GL_MAP01", "GL_VERT"}),
         SearchOutcome::FoundGlMarker, 3},
        {"next level first", Entries({"THINGS", "MAP02", "GL_MAP01"}), SearchOutcome::ReachedNextLevel, 1},
        {"an episode level first", Entries({"THINGS", "E1M1", "GL_MAP01"}), SearchOutcome::ReachedNextLevel, 1},
        {"lumps that begin as a level's name are passed", Entries({"MAPINFO", "MAPNAME", "MAPDATA", "GL_MAP01"}),
         SearchOutcome::FoundGlMarker, 3},
        {"a name with more after the level's is passed", Entries({"E1M1X", "MAP011", "GL_MAP01"}),
         SearchOutcome::FoundGlMarker, 2},
        {"an episode beyond DOOM's four ends it", Entries({"THINGS", "E9M9", "GL_MAP01"}),
         SearchOutcome::ReachedNextLevel, 1},
        {"MAP and two digits ends it", Entries({"MAP99", "GL_MAP01"}), SearchOutcome::ReachedNextLevel, 0},
        {"MAP and one digit is no level", Entries({"MAP1", "GL_MAP01"}), SearchOutcome::FoundGlMarker, 1},
        {"another level's GL marker is passed", Entries({"GL_MAP02", "GL_MAP01"}), SearchOutcome::FoundGlMarker, 1},
        {"lower case", Entries({"gl_map01"}), SearchOutcome::NotYet, 0},
        {"none", Entries({"THINGS", "GL_VERT"}), SearchOutcome::NotYet, 0},
        {"no entries", "", SearchOutcome::NotYet, 0},
        {"a part entry at the end is left", Entries({"THINGS"}) + "GL_MAP01", SearchOutcome::NotYet, 0},
    };
    for (const auto& c : cases) {
        const EntrySearch search = SearchEntries(c.entries, gl);
        EXPECT_EQ(search.outcome, c.outcome) << c.what;
        EXPECT_EQ(search.index, c.index) << c.what;
    }
}

TEST(GlMarker, NameMatchesExactlyWithItsPadding) {
    const std::string gl = GlMarkerName("E1M1");
    EXPECT_EQ(SearchEntries(Entries({"GL_E1M1"}), gl).outcome, SearchOutcome::FoundGlMarker);
    // GL_E1M10 differs from the padded name only in the eighth byte, so comparing just the seven
    // visible characters would wrongly match.
    EXPECT_EQ(SearchEntries(Entries({"GL_E1M10"}), gl).outcome, SearchOutcome::NotYet);
    std::string junkAfterZero = DirectoryEntry(0, 4, "GL_E1M1");
    // An entry's name fills bytes 8 to 15, and GL_E1M1 takes 8 to 14, so this overwrites the
    // padding zero.
    junkAfterZero[15] = 'x';
    EXPECT_EQ(SearchEntries(junkAfterZero, gl).outcome, SearchOutcome::NotYet);
}

}  // namespace
}  // namespace orvant
