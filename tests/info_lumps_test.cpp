// The notes on the info lumps that name a renamed level's slots.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pwad/info_lumps.h"
#include "pwad/pwad_file.h"
#include "test_support.h"

namespace orvant {
namespace {

using testing::DirectoryEntry;
using testing::LittleEndian32;
using testing::ScratchFolder;

// Letters, digits and underscores next to the name make it part of a longer word; quotes,
// brackets, spaces, line ends and the text's own ends do not. Case is ignored. In "MAP010 MAP01"
// the refused first match must not end the search.
TEST(InfoLumps, NamesTheSlotOnlyAsAWord) {
    const struct {
        std::string text;
        bool names;
    } cases[] = {
        {"MAP MAP01 { levelname = \"Entry\" next = \"MAP02\" }", true},
        {"map map01 \"Entry\"", true},
        {"[map01]", true},
        {"next = \"Map01\"", true},
        {"MAP01", true},
        {"\nMAP01\n", true},
        {"MAP010", false},
        {"XMAP01", false},
        {"_MAP01", false},
        {"MAP01_", false},
        {"MAP1 MAP0 AP01", false},
        {"MAP010 MAP01", true},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NamesAsWord(c.text, "MAP01"), c.names) << c.text;
}

// A text read in pieces gives the answer of the whole text, wherever the
// pieces end: inside the name, or just before or after it.
TEST(InfoLumps, PiecesEndingAnywhereGiveTheWholeTextsAnswer) {
    // MAP0MAP01 breaks off one match and starts another, yet the 0 before the second makes it no
    // word. In "MAP01MAP01 x" the first name is followed by a letter and the second preceded by a
    // digit, so neither counts.
    const std::string texts[] = {"ab MAP01 cd", "MAP01", "xMAP01", "MAP01x", "MAP0MAP01", "MAP01MAP01 x", "[E1M1]"};
    for (const std::string& text : texts) {
        const std::string name = text.find("E1M1") != std::string::npos ? "E1M1" : "MAP01";
        const bool whole = NamesAsWord(text, name);
        for (std::size_t split = 0; split <= text.size(); ++split) {
            // Both bounds are inclusive, so any of the three pieces may be empty, and an empty
            // piece must leave the search's state as it was. A text of 5 bytes gives 21 pairs of
            // cuts.
            for (std::size_t second = split; second <= text.size(); ++second) {
                WordSearch search = StartWordSearch(name);
                SearchPiece(search, text.substr(0, split));
                SearchPiece(search, text.substr(split, second - split));
                SearchPiece(search, text.substr(second));
                // A name at the very end of the text has no byte after it to show that the word is
                // over; this call settles it, so found is read only afterwards.
                EndWordSearch(search);
                EXPECT_EQ(search.found, whole) << text << " split at " << split << " and " << second;
            }
        }
        // A search carries its state from piece to piece, so this pass needs a fresh one.
        WordSearch byteByByte = StartWordSearch(name);
        for (const char c : text) SearchPiece(byteByByte, std::string(1, c));
        EndWordSearch(byteByByte);
        EXPECT_EQ(byteByByte.found, whole) << text << " a byte at a time";
    }
}

using Lumps = std::vector<std::pair<std::string, std::string>>;

enum class Directory { Last, First };

// A PWAD of lumps with data, the directory last as node builders write it,
// or first, so that the last lump ends at the file's last byte.
std::string WadOf(const Lumps& lumps, Directory where = Directory::Last) {
    const auto count = static_cast<std::int64_t>(lumps.size());
    // Lump offsets count from the start of the file, so with the directory first they must skip it
    // too: two lumps put the data at 12 + 32 = 44.
    const std::int64_t dataAt = where == Directory::First ? 12 + 16 * count : 12;
    std::string data;
    std::string directory;
    for (const auto& [name, bytes] : lumps) {
        // The entry must be made before the lump's bytes are appended, since data.size() is at
        // this moment where the lump begins.
        directory += DirectoryEntry(dataAt + static_cast<std::int64_t>(data.size()),
                                    static_cast<std::int64_t>(bytes.size()), name);
        data += bytes;
    }
    if (where == Directory::First) return "PWAD" + LittleEndian32(count) + LittleEndian32(12) + directory + data;
    return "PWAD" + LittleEndian32(count) + LittleEndian32(12 + static_cast<std::int64_t>(data.size())) + data +
           directory;
}

// count empty lumps (DATA0000, DATA0001, ...), then the lumps in last: the
// directory is read 4096 entries at a time.
Lumps EmptyLumpsThen(int count, const Lumps& last) {
    Lumps lumps;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        // Four letters and four digits fill the eight bytes of a name. The count must not exceed
        // 10000: a number of five digits would make 4 - number.size() wrap round to a huge length.
        lumps.push_back({"DATA" + std::string(4 - number.size(), '0') + number, ""});
    }
    // The first of these gets index count, so after 4095 empty lumps it is the last entry of the
    // first read and the one after it opens the second.
    lumps.insert(lumps.end(), last.begin(), last.end());
    return lumps;
}

// Goes through a real file, as InfoLumpNotes reads from an open PWAD. The notes are held in a
// vector of their own, so they outlast both the closed file and the folder.
std::vector<std::string> NotesFor(const std::string& wad, std::string_view oldmap, std::string_view newmap) {
    ScratchFolder folder;
    PwadFile pwad = testing::OpenForTest(folder.Write("i.wad", wad));
    std::vector<std::string> notes = InfoLumpNotes(pwad, oldmap, newmap);
    ClosePwad(pwad);
    return notes;
}

// The exact text expected from InfoLumpNotes; a change of its wording must be made here as well.
// For a lump that names both slots, names is "MAP01 and MAP05", old slot first.
std::string Note(std::string_view lump, std::string_view names) {
    return std::string(lump) + " still names " + std::string(names) +
           " (its title, music and next level go with the slot, not the level)";
}

// The four lump names are matched whole and in upper case, while the slots inside their text are
// matched in either case. Notes follow the directory's order, and a lump standing before the
// level's marker counts too.
TEST(InfoLumps, ALineForEachLumpThatNamesEitherSlot) {
    const std::string umapinfo = "MAP MAP01 { levelname = \"Hangar\" next = \"MAP02\" }";
    const std::pair<std::string, std::string> level = {"MAP01", ""};
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lumps;
        std::vector<std::string> notes;
    } cases[] = {
        {"the old slot", {level, {"UMAPINFO", umapinfo}}, {Note("UMAPINFO", "MAP01")}},
        {"the new slot", {level, {"UMAPINFO", "MAP MAP05 { next = \"MAP06\" }"}}, {Note("UMAPINFO", "MAP05")}},
        {"both", {level, {"UMAPINFO", umapinfo + " MAP MAP05 {}"}}, {Note("UMAPINFO", "MAP01 and MAP05")}},
        {"neither", {level, {"UMAPINFO", "MAP MAP03 { next = \"MAP04\" }"}}, {}},
        {"in lower case", {level, {"MAPINFO", "map map01 \"Hangar\""}}, {Note("MAPINFO", "MAP01")}},
        {"each lump of the four, in directory order",
         {{"ZMAPINFO", "map MAP01 lookup \"x\""}, level, {"EMAPINFO", "[MAP05]"}, {"MAPINFO", "map MAP01"},
          {"UMAPINFO", umapinfo}},
         {Note("ZMAPINFO", "MAP01"), Note("EMAPINFO", "MAP05"), Note("MAPINFO", "MAP01"), Note("UMAPINFO", "MAP01")}},
        {"no other lump", {level, {"DEHACKED", "MAP01"}, {"MAPINFOX", "MAP01"}, {"umapinfo", "MAP01"}}, {}},
        {"only as part of a word", {level, {"UMAPINFO", "MAP MAP011 {} MAP05X"}}, {}},
        {"the last entry of the directory's first read of 4096",
         EmptyLumpsThen(4095, {{"UMAPINFO", umapinfo}, level}), {Note("UMAPINFO", "MAP01")}},
        {"an entry beyond the first read", EmptyLumpsThen(4200, {level, {"UMAPINFO", umapinfo}, {"DEHACKED", ""}}),
         {Note("UMAPINFO", "MAP01")}},
    };
    for (const auto& c : cases) EXPECT_EQ(NotesFor(WadOf(c.lumps), "MAP01", "MAP05"), c.notes) << c.what;
    // With both slots the same, the note must give the name once, not "MAP01 and MAP01".
    EXPECT_EQ(NotesFor(WadOf({level, {"UMAPINFO", umapinfo}}), "MAP01", "MAP01"),
              std::vector<std::string>{Note("UMAPINFO", "MAP01")})
        << "newmap equal to oldmap";
    EXPECT_EQ(NotesFor(WadOf({level, {"UMAPINFO", umapinfo}}, Directory::First), "MAP01", "MAP05"),
              std::vector<std::string>{Note("UMAPINFO", "MAP01")})
        << "a lump that ends at the file's last byte";
}

// A PWAD of the given data, then a directory of the entries.
std::string WadOfEntries(const std::string& data, const std::vector<std::string>& entries) {
    // The entries are taken as built, so they may share a lump or overlap. Their offsets must
    // already count the 12 bytes of the header before the data.
    std::string directory;
    for (const std::string& entry : entries) directory += entry;
    return "PWAD" + LittleEndian32(static_cast<std::int64_t>(entries.size())) +
           LittleEndian32(12 + static_cast<std::int64_t>(data.size())) + data + directory;
}

// Entries that point at one lump give its note once, at the first of them;
// the lump's bytes under another of the four names give that name's note.
TEST(InfoLumps, ManyEntriesOfOneLumpGiveItsNoteOnce) {
    const std::string text = "MAP MAP01 {}";
    const auto size = static_cast<std::int64_t>(text.size());
    const std::string umapinfo = DirectoryEntry(12, size, "UMAPINFO");
    // The cases store the text twice, at 12 and at 24, so this empty lump points just past the
    // data, at 36.
    const std::string level = DirectoryEntry(12 + 2 * size, 0, "MAP01");
    const auto times = [](std::size_t count, const std::string& entry) {
        return std::vector<std::string>(count, entry);
    };
    const auto joined = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    // Two entries are the same lump when name, offset and size all agree; equal text at another
    // offset gets its own note. The last case returns to its first entry after a different one, so
    // comparing with just the previous entry would give a third note. Its size of 9 cuts the text
    // to "MAP MAP01", where the name still ends as a word.
    const struct {
        const char* what;
        std::vector<std::string> entries;
        std::vector<std::string> notes;
    } cases[] = {
        {"50 entries", joined({level}, times(50, umapinfo)), {Note("UMAPINFO", "MAP01")}},
        {"50 entries, then one of another lump of the same text",
         joined(times(50, umapinfo), {DirectoryEntry(12 + size, size, "UMAPINFO"), level}),
         {Note("UMAPINFO", "MAP01"), Note("UMAPINFO", "MAP01")}},
        {"entries of two names, one after the other",
         joined(times(25, DirectoryEntry(12, size, "MAPINFO")), joined(times(25, umapinfo), {level})),
         {Note("MAPINFO", "MAP01"), Note("UMAPINFO", "MAP01")}},
        {"entries of two names, the one later in the alphabet first",
         joined(times(25, umapinfo), joined(times(25, DirectoryEntry(12, size, "MAPINFO")), {level})),
         {Note("UMAPINFO", "MAP01"), Note("MAPINFO", "MAP01")}},
        {"entries of one offset and two sizes", {umapinfo, DirectoryEntry(12, 9, "UMAPINFO"), umapinfo, level},
         {Note("UMAPINFO", "MAP01"), Note("UMAPINFO", "MAP01")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotesFor(WadOfEntries(text + text, c.entries), "MAP01", "MAP05"), c.notes) << c.what;
    }
}

// Read a piece at a time: a name across the pieces' edges, or at the very
// end of a lump of 20 MiB, is found.
TEST(InfoLumps, LargeLumpIsReadWhole) {
    const std::size_t size = std::size_t{20} << 20;
    // The offsets are those of the name's first byte: right at 1 MiB, two bytes before it so that
    // the name straddles that point, and five bytes before the lump's end.
    for (const std::size_t at : {std::size_t{1} << 20, (std::size_t{1} << 20) - 2, size - 5}) {
        std::string text(size, 'x');
        // The spaces are needed because the x's around them would make the name part of a word. At
        // size - 5 only 6 bytes remain from at - 1, so the trailing space is dropped and the lump
        // keeps its size.
        text.replace(at - 1, 7, " MAP01 ", 0, std::min<std::size_t>(7, size - at + 1));
        EXPECT_EQ(NotesFor(WadOf({{"MAP01", ""}, {"UMAPINFO", text}}), "MAP01", "MAP05"),
                  std::vector<std::string>{Note("UMAPINFO", "MAP01")})
            << "the name at " << at;
    }
}

// A damaged directory, or a lump that lies outside the file: no line, and no
// failure.
TEST(InfoLumps, NothingToSayWithoutSoundLumps) {
    // Undamaged, this file would give a note for UMAPINFO, so an empty answer below comes from the
    // damage. It has 56 bytes: header 12, text 12, and two entries of 16 from offset 24.
    const std::string wad = WadOf({{"MAP01", ""}, {"UMAPINFO", "MAP MAP01 {}"}});
    const std::int64_t directoryAt = static_cast<std::int64_t>(wad.size()) - 32;
    // Replaces the count and offset alone. Three entries from 24 would end at 72, and two from 32
    // at 64, both beyond the 56 bytes.
    const auto withHeader = [&wad](std::int64_t count, std::int64_t offset) {
        return wad.substr(0, 4) + LittleEndian32(count) + LittleEndian32(offset) + wad.substr(12);
    };
    // Keeps everything up to the second entry and writes a new one in its place, so the directory
    // stays sound and only the lump is wrong. With the file's own length as size, a lump at 12
    // would end at 68.
    const auto withLump = [&wad, directoryAt](std::int64_t offset, std::int64_t size) {
        return wad.substr(0, static_cast<std::size_t>(directoryAt + 16)) + DirectoryEntry(offset, size, "UMAPINFO");
    };
    const struct {
        const char* what;
        std::string wad;
    } cases[] = {
        {"one entry too many", withHeader(3, directoryAt)},
        {"directory past the end", withHeader(2, directoryAt + 8)},
        {"negative count", withHeader(-2, directoryAt)},
        {"lump past the end", withLump(12, static_cast<std::int64_t>(wad.size()))},
        {"lump at a negative offset", withLump(-4, 12)},
        {"lump of a negative size", withLump(12, -1)},
    };
    for (const auto& c : cases) EXPECT_EQ(NotesFor(c.wad, "MAP01", "MAP05"), std::vector<std::string>{}) << c.what;
}

}  // namespace
}  // namespace orvant
