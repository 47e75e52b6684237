// The directory read where it is sound, and the search in it for a level's
// GL marker, which a rename moves with the level.
#include "pwad/gl_marker.h"

#include <algorithm>

#include "pwad/pwad_file.h"

namespace orvant {
namespace {

// Turns a WAD's header and directory bytes into checked numbers and finds from them where a
// level's GL_ entry has its name. SoundDirectory is the gate: offsets of entries are worked out
// only from a directory that passed it. TryReadDirectoryRecord reads the directory in parts and
// keeps the noted entries in ascending index, and FindGlMarker then walks that record without
// reading the file again. FindGlMarkerBytes does without the directory and searches a stretch of
// the file for the padded name itself.
constexpr std::string_view GlPrefix = "GL_";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the bytes are text, then zero bytes to the end.
bool PaddedFrom(std::string_view name, std::size_t end) {
    // end must not lie past the name's size; NamesLevel makes sure of that by checking the size
    // first.
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(end), name.end(), [](char c) { return c == '\0'; });
}

// The info lumps' names, as the notes on them read them.
constexpr std::string_view InfoLumpEntryNames[] = {"UMAPINFO", "MAPINFO", "ZMAPINFO", "EMAPINFO"};

// Whether the run looks at an entry of this name (NotedEntry).
bool IsNoted(std::string_view name) {
    // FindGlMarker sees only what passes here. A level's marker dropped at this point would no
    // longer end its search, and a GL marker of a later level could be reached.
    if (name.starts_with(GlPrefix) || NamesLevel(name)) return true;
    for (const std::string_view info : InfoLumpEntryNames) {
        if (name == EntryName(info)) return true;
    }
    return false;
}

}  // namespace

// A level's marker in the directory is an entry named exactly ExMy or MAPxx;
// lumps that merely begin so (MAPINFO, MAPNAME, MAPDATA) are no level's.
bool NamesLevel(std::string_view name) {
    // The size check comes first because the tests below index up to name[4]. The padding test
    // refuses longer names: E1M10 fails at byte 4, which holds '0' and not a zero byte.
    if (name.size() != EntryNameSize) return false;
    const bool episode = name[0] == 'E' && IsDigit(name[1]) && name[2] == 'M' && IsDigit(name[3]) && PaddedFrom(name, 4);
    const bool map = name.starts_with("MAP") && IsDigit(name[3]) && IsDigit(name[4]) && PaddedFrom(name, 5);
    return episode || map;
}

std::int32_t LittleEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    // Runs from byte 3 down to byte 0, so the last byte shifted in is the lowest: 0C 00 00 00
    // gives 12, FF FF FF FF gives -1. Without the cast to unsigned char, a byte of 80 or more
    // could be sign-extended and overwrite the higher bytes.
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(value);
}

std::optional<PwadDirectory> SoundDirectory(std::string_view header, FileOffset fileLength) {
    if (header.size() < WadHeaderSize) return std::nullopt;
    const std::int32_t count = LittleEndian32(header.substr(4));
    const std::int32_t offset = LittleEndian32(header.substr(8));
    // An empty directory (count 0) is sound as long as its offset lies within the file. With
    // offset 12 and count 2 the directory ends at 12 + 2 * 16 = 44, so a file of 44 bytes passes
    // and one of 43 does not.
    if (count < 0 || offset < static_cast<std::int32_t>(WadHeaderSize)) return std::nullopt;
    // Both are below 2^31, so the directory's end cannot overflow 64 bits;
    // once inside the file, its offsets are FileOffsets.
    if (std::int64_t{offset} + std::int64_t{count} * DirectoryEntrySize > fileLength) return std::nullopt;
    return PwadDirectory{offset, count};
}

std::optional<PwadDirectory> ReadSoundDirectory(const PwadFile& pwad) {
    return SoundDirectory(ReadAt(pwad, 0, WadHeaderSize), Length(pwad));
}

std::optional<FileOffset> EntryNamedAt(const PwadDirectory& directory, FileOffset nameOffset) {
    const FileOffset fromFirstName = nameOffset - directory.offset - EntryNameOffset;
    // For a directory at 12 the names begin at 20, 36 and so on: 36 gives 16, hence index 1, while
    // 28 gives 8 and no entry. The sign is tested separately because -16 also leaves no remainder
    // and would become index -1.
    if (fromFirstName < 0 || fromFirstName % DirectoryEntrySize != 0) return std::nullopt;
    const FileOffset index = fromFirstName / DirectoryEntrySize;
    if (index >= directory.count) return std::nullopt;
    return index;
}

FileOffset EntryNameAt(const PwadDirectory& directory, FileOffset index) {
    return directory.offset + index * DirectoryEntrySize + EntryNameOffset;
}

std::string EntryName(std::string_view name) {
    std::string padded(name);
    // The resize also cuts a longer name down to eight bytes.
    padded.resize(EntryNameSize, '\0');
    return padded;
}

std::string GlMarkerName(std::string_view levelName) { return EntryName(std::string(GlPrefix) + std::string(levelName)); }

EntrySearch SearchEntries(std::string_view entries, std::string_view glName) {
    // A partial entry at the end is left out by the division. glName has to come padded, as from
    // GlMarkerName, since it is compared with the whole eight-byte field.
    const auto count = static_cast<FileOffset>(entries.size()) / DirectoryEntrySize;
    for (FileOffset i = 0; i < count; ++i) {
        const std::string_view name =
            entries.substr(static_cast<std::size_t>(i * DirectoryEntrySize + EntryNameOffset), EntryNameSize);
        if (name == glName) return {SearchOutcome::FoundGlMarker, i};
        if (NamesLevel(name)) return {SearchOutcome::ReachedNextLevel, i};
    }
    return {};
}

DirectoryRead TryReadDirectoryRecord(const PwadFile& pwad, bool entries) {
    LengthRead length = TryLength(pwad);
    if (!length.failure.empty()) return {{}, std::move(length.failure)};
    BytesRead header = TryReadAt(pwad, 0, WadHeaderSize);
    if (!header.failure.empty()) return {{}, std::move(header.failure)};
    DirectoryRecord record{SoundDirectory(header.bytes, length.length), {}};
    if (!entries || !record.sound) return {std::move(record), {}};
    const PwadDirectory& directory = *record.sound;
    // With 256 entries per read, a directory of 600 is read as 256, 256 and 88.
    for (FileOffset first = 0; first < directory.count; first += DirectoryEntriesPerRead) {
        const FileOffset count = std::min(DirectoryEntriesPerRead, directory.count - first);
        BytesRead part = TryReadAt(pwad, directory.offset + first * DirectoryEntrySize,
                                   static_cast<std::size_t>(count * DirectoryEntrySize));
        // A failure in a later part also discards the entries gathered from earlier ones, so a
        // caller gets no half-filled record.
        if (!part.failure.empty()) return {{}, std::move(part.failure)};
        const std::string& read = part.bytes;
        for (FileOffset i = 0; i < count; ++i) {
            const std::string_view entry = std::string_view(read).substr(static_cast<std::size_t>(i * DirectoryEntrySize),
                                                                         static_cast<std::size_t>(DirectoryEntrySize));
            const std::string_view name = entry.substr(EntryNameOffset, EntryNameSize);
            if (!IsNoted(name)) continue;
            // first + i counts from the directory's start, not the part's, and rises with each
            // entry kept; the binary search in FindGlMarker depends on that order. The name is
            // copied because the view points into this part's buffer, which is gone on the next
            // round.
            record.entries.push_back(
                {first + i, LittleEndian32(entry.substr(0, 4)), LittleEndian32(entry.substr(4, 4)), std::string(name)});
        }
    }
    return {std::move(record), {}};
}

DirectoryRecord ReadDirectoryRecord(const PwadFile& pwad, bool entries) {
    DirectoryRead read = TryReadDirectoryRecord(pwad, entries);
    if (!read.failure.empty()) FailToTrap(std::move(read.failure));
    return std::move(read.record);
}

std::optional<FileOffset> FindGlMarker(const DirectoryRecord& directory, FileOffset markerNameOffset,
                                         std::string_view levelName) {
    if (!directory.sound) return std::nullopt;
    const auto marker = EntryNamedAt(*directory.sound, markerNameOffset);
    if (!marker) return std::nullopt;
    const auto& entries = directory.entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), *marker,
                               [](const NotedEntry& entry, FileOffset index) { return entry.index < index; });
    // lower_bound gives the first entry at or after the index, so an entry that was not noted
    // would yield a later one; hence the index is compared again.
    if (at == entries.end() || at->index != *marker || at->name != EntryName(levelName)) return std::nullopt;
    const std::string glName = GlMarkerName(levelName);
    // Info lumps in between are passed over. MAP01, MAPINFO, GL_MAP01 finds the marker; MAP01,
    // MAP02, GL_MAP01 stops at MAP02 and finds none.
    for (++at; at != entries.end(); ++at) {
        if (at->name == glName) return EntryNameAt(*directory.sound, at->index);
        if (NamesLevel(at->name)) return std::nullopt;
    }
    return std::nullopt;
}

std::vector<FileOffset> FindGlMarkerBytes(const PwadFile& pwad, FileOffset from, FileOffset to,
                                            std::string_view levelName) {
    // Appended: g++ 12 warns wrongly (-Wrestrict) about a + here.
    std::string pattern(1, '\0');
    pattern += GlMarkerName(levelName);
    // Nine bytes: the leading zero and the padded name. With pieces of 4096 bytes the next one
    // starts 4088 further on, so the two share eight bytes.
    const auto reach = static_cast<FileOffset>(pattern.size());
    std::vector<FileOffset> found;
    // Pieces that overlap by all but one byte of the pattern, so that one
    // across two pieces is met once, in the second.
    for (FileOffset start = from; start + reach <= to && found.size() < 2; start += TextPieceBytes - reach + 1) {
        const std::string piece = ReadAt(pwad, start, static_cast<std::size_t>(std::min(TextPieceBytes, to - start)));
        for (std::size_t at = piece.find(pattern); at != std::string::npos && found.size() < 2;
             at = piece.find(pattern, at + 1)) {
            // Adds one to step over the leading zero, so that the offset is that of the name
            // itself, as FindGlMarker gives it.
            found.push_back(start + static_cast<FileOffset>(at) + 1);
        }
    }
    return found;
}

}  // namespace orvant
