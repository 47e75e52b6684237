// The notes on the info lumps (UMAPINFO, MAPINFO, ZMAPINFO, EMAPINFO) that
// name a renamed level's old or new slot.
#include "pwad/info_lumps.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>

#include "base/ascii_case.h"
#include "pwad/gl_marker.h"
#include "pwad/pwad_file.h"

namespace orvant {
namespace {


constexpr bool IsWordByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Looks through text (carried bytes and the new piece), upper-cased, for
// matches whose bytes before and after are known: at its very start only
// when that is the text's start, at its very end only when that is the end.
bool FindWord(std::string_view text, std::string_view name, bool atStart, bool atEnd) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        const bool startKnown = at > 0 || atStart;
        const bool endKnown = after < text.size() || atEnd;
        if (!startKnown || !endKnown) continue;  // seen whole in the pieces before or after
        if ((at == 0 || !IsWordByte(text[at - 1])) && (after == text.size() || !IsWordByte(text[after]))) {
            return true;
        }
    }
    return false;
}

struct LumpEntry {
    FileOffset offset;
    FileOffset size;
    std::string_view name;  // one of InfoLumpNames
};

// The entries of the directory named as the info lumps are, from the run's
// record of it.
std::vector<LumpEntry> InfoLumpEntries(const DirectoryRecord& directory) {
    std::vector<LumpEntry> found;
    for (const NotedEntry& entry : directory.entries) {
        for (const std::string_view name : InfoLumpNames) {
            if (entry.name == EntryName(name)) found.push_back({entry.lumpOffset, entry.lumpSize, name});
        }
    }
    return found;
}

// Of an entry among the info lumps' entries: the first of those that point
// at its lump (which reads the lump's bytes for them all), and whether one
// before it points there by the same name (so that it is noted once).
struct LumpShare {
    std::size_t reader = 0;
    bool repeated = false;
};

// Each entry's share, from the entries sorted by lump, name and place: a
// heap sort of indexes rather than a map and a set, whose trees' code (or
// std::sort's) the DOS build's 64 KiB of code cannot spare.
std::vector<LumpShare> ShareOfEach(const std::vector<LumpEntry>& lumps) {
    std::vector<std::size_t> order(lumps.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto before = [&](std::size_t a, std::size_t b) {
        return std::tie(lumps[a].offset, lumps[a].size, lumps[a].name, a) <
               std::tie(lumps[b].offset, lumps[b].size, lumps[b].name, b);
    };
    std::make_heap(order.begin(), order.end(), before);
    std::sort_heap(order.begin(), order.end(), before);
    const auto sameLump = [&](std::size_t a, std::size_t b) {
        return lumps[a].offset == lumps[b].offset && lumps[a].size == lumps[b].size;
    };
    std::vector<LumpShare> shares(lumps.size());
    for (std::size_t start = 0, end = 0; start < order.size(); start = end) {
        while (end < order.size() && sameLump(order[start], order[end])) ++end;
        const std::size_t reader = *std::min_element(order.begin() + static_cast<std::ptrdiff_t>(start),
                                                     order.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::size_t k = start; k < end; ++k) {
            shares[order[k]] = {reader, k > start && lumps[order[k - 1]].name == lumps[order[k]].name};
        }
    }
    return shares;
}

// Which of the names the lump's text names as words; none when the lump
// lies outside the file, or its bytes cannot be read.
std::vector<std::string> NamesInLump(const PwadFile& pwad, const LumpEntry& lump, FileOffset fileLength,
                                     const std::vector<std::string_view>& names) {
    if (lump.offset < 0 || lump.size < 0 || lump.offset > fileLength || lump.size > fileLength - lump.offset) return {};
    std::vector<WordSearch> searches;
    for (const std::string_view name : names) searches.push_back(StartWordSearch(name));
    for (FileOffset done = 0; done < lump.size; done += TextPieceBytes) {
        const BytesRead piece =
            TryReadAt(pwad, lump.offset + done, static_cast<std::size_t>(std::min(TextPieceBytes, lump.size - done)));
        if (!piece.failure.empty()) return {};  // an unreadable lump: no note, and the rest still looked at
        for (WordSearch& search : searches) SearchPiece(search, piece.bytes);
    }
    std::vector<std::string> named;
    for (WordSearch& search : searches) {
        EndWordSearch(search);
        if (search.found) named.push_back(search.name);
    }
    return named;
}

std::string NoteFor(std::string_view lumpName, const std::vector<std::string>& named) {
    std::string note = std::string(lumpName) + " still names " + named.front();
    if (named.size() > 1) note += " and " + named[1];
    return note + " (its title, music and next level go with the slot, not the level)";
}

}  // namespace

WordSearch StartWordSearch(std::string_view name) {
    WordSearch search;
    for (const char c : name) search.name += UpperCase(c);
    return search;
}

void SearchPiece(WordSearch& search, std::string_view piece) {
    if (search.found || piece.empty()) return;
    std::string text = search.carried;
    for (const char c : piece) text += UpperCase(c);
    search.found = FindWord(text, search.name, search.atStart, false);
    // A match not yet decided ends at the text's end, so it begins within
    // the last name-size bytes; the byte before it is kept too.
    const std::size_t keep = std::min(text.size(), search.name.size() + 1);
    search.atStart = search.atStart && keep == text.size();
    search.carried = text.substr(text.size() - keep);
}

void EndWordSearch(WordSearch& search) {
    if (!search.found) search.found = FindWord(search.carried, search.name, search.atStart, true);
    search.carried.clear();
}

bool NamesAsWord(std::string_view text, std::string_view name) {
    WordSearch search = StartWordSearch(name);
    SearchPiece(search, text);
    EndWordSearch(search);
    return search.found;
}

std::vector<std::string> InfoLumpNotes(const PwadFile& pwad, std::string_view oldmap, std::string_view newmap) {
    const DirectoryRead directory = TryReadDirectoryRecord(pwad, true);
    if (!directory.failure.empty()) return {};  // an unreadable directory: nothing to say
    return InfoLumpNotes(pwad, directory.record, oldmap, newmap);
}

std::vector<std::string> InfoLumpNotes(const PwadFile& pwad, const DirectoryRecord& directory, std::string_view oldmap,
                                       std::string_view newmap) {
    std::vector<std::string_view> names{oldmap};
    if (newmap != oldmap) names.push_back(newmap);
    if (!directory.sound) return {};
    const LengthRead length = TryLength(pwad);
    if (!length.failure.empty()) return {};  // nothing to say
    // Many entries may point at one lump: its bytes are read once, and each
    // name it goes by gets one note, at its first entry.
    const std::vector<LumpEntry> lumps = InfoLumpEntries(directory);
    const std::vector<LumpShare> shares = ShareOfEach(lumps);
    std::vector<std::vector<std::string>> namedIn(lumps.size());
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < lumps.size(); ++i) {
        if (shares[i].repeated) continue;
        const std::size_t reader = shares[i].reader;
        if (reader == i) namedIn[i] = NamesInLump(pwad, lumps[i], length.length, names);
        if (!namedIn[reader].empty()) notes.push_back(NoteFor(lumps[i].name, namedIn[reader]));
    }
    return notes;
}

}  // namespace orvant
