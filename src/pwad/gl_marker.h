// A level's GL marker: the entry that node builders (glbsp, zdbsp -g) put
// after the level's own entries, named "GL_" + the level's name. A rename
// moves it with the level, so that engines find the level's GL nodes in its
// new slot and not another level's, or none.
//
// The levels are found by their bytes alone; the GL marker is looked for in
// the PWAD's directory, and only where that directory is sound:
// bytes 4 to 7 of the file hold the entry count, bytes 8 to 11 the
// directory's offset, both little-endian signed 32-bit numbers; the directory
// is that many entries of 16 bytes: the lump's offset (4 bytes), its size
// (4) and its name (8, zero-padded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pwad/block_sizes.h"

namespace orvant {

struct PwadFile;

inline constexpr std::size_t WadHeaderSize = 12;
inline constexpr FileOffset DirectoryEntrySize = 16;
inline constexpr FileOffset EntryNameOffset = 8;  // where an entry's name begins in it
inline constexpr std::size_t EntryNameSize = 8;

// A little-endian signed 32-bit number, from the first four bytes: the
// header's count and offset, an entry's offset and size.
std::int32_t LittleEndian32(std::string_view bytes);

struct PwadDirectory {
    FileOffset offset = 0;
    FileOffset count = 0;
};

// The directory that the header's twelve bytes describe, when it lies whole
// between the header's end and the file's end; none when the count or the
// offset is negative or points outside the file.
std::optional<PwadDirectory> SoundDirectory(std::string_view header, FileOffset fileLength);

// The file's directory, where its header describes a sound one. Reads
// through ReadAt, so a read the system reports failed goes to the error trap.
std::optional<PwadDirectory> ReadSoundDirectory(const PwadFile& pwad);

// An entry of the directory that a run looks at: a level's marker (its whole
// name a level's, as NamesLevel says), a GL marker (a name that begins GL_),
// or an info lump (UMAPINFO, MAPINFO, ZMAPINFO, EMAPINFO).
struct NotedEntry {
    FileOffset index = 0;
    FileOffset lumpOffset = 0;
    FileOffset lumpSize = 0;
    std::string name;  // as the entry holds it: eight bytes, zero-padded
};

// The directory as one run reads it, once: the header's count and offset
// where they describe a sound directory, and, where asked for, the entries
// the run looks at, in directory order. The marker scan, the taken slot, the
// GL marker's search and the info lumps' notes all take it from here.
struct DirectoryRecord {
    std::optional<PwadDirectory> sound;
    std::vector<NotedEntry> entries;
};

// Reads the header, and with entries, the sound directory's entries, a part
// at a time, keeping those noted. Reads through ReadAt, so a read the system
// reports failed goes to the error trap.
DirectoryRecord ReadDirectoryRecord(const PwadFile& pwad, bool entries);

// The same for a caller that goes on after a failure (one file of a
// listing, the notes after a rename): the cause the trap would have had
// comes back beside an empty record.
struct [[nodiscard]] DirectoryRead {
    DirectoryRecord record;
    std::string failure;  // empty when the directory was read
};
DirectoryRead TryReadDirectoryRecord(const PwadFile& pwad, bool entries);

// Whether an entry's whole zero-padded name is a level's: E, a digit, M, a
// digit, or MAP and two digits (not MAPINFO, MAPNAME or MAPDATA).
bool NamesLevel(std::string_view name);

// The index of the entry whose name begins at nameOffset; none when no
// entry's name does.
std::optional<FileOffset> EntryNamedAt(const PwadDirectory& directory, FileOffset nameOffset);

// Where the name of entry index begins in the file.
FileOffset EntryNameAt(const PwadDirectory& directory, FileOffset index);

// A level's GL marker as a rename found it: where its name begins, and the
// name it holds now.
struct GlMarker {
    FileOffset offset = 0;
    std::string name;
};

// What a rename found of a level's GL marker: the marker, to be renamed with
// the level; or, where the directory is damaged and the bytes held none or
// several, the line that says so, told after the write.
struct GlMarkerSearch {
    std::optional<GlMarker> marker;
    std::string leftAlone;
};

// A name as an entry holds it: zero-padded to eight bytes.
std::string EntryName(std::string_view name);

// "GL_" + levelName as an entry holds it; GL_MAPxx fills all eight bytes.
std::string GlMarkerName(std::string_view levelName);

// What the search found in a run of whole entries: the GL marker at index,
// the next level's marker (an entry whose whole zero-padded name is E, a
// digit, M, a digit, or MAP and two digits) first, or neither.
enum class SearchOutcome { FoundGlMarker, ReachedNextLevel, NotYet };

struct EntrySearch {
    SearchOutcome outcome = SearchOutcome::NotYet;
    FileOffset index = 0;  // of the entry found, among the entries given
};

EntrySearch SearchEntries(std::string_view entries, std::string_view glName);

// The offset of the name of the GL marker of the level whose marker name
// begins at markerNameOffset, levelName being that name as found; none when
// the directory is unsound, the marker is not the whole name of an entry
// (an entry E1M10 holds a marker of E1M1 to the scan, but is no such level),
// or the entries after it, up to the next level's marker or the directory's
// end, hold no entry named exactly GL_ + levelName. From the run's record of
// the directory, read with its entries.
std::optional<FileOffset> FindGlMarker(const DirectoryRecord& directory, FileOffset markerNameOffset,
                                         std::string_view levelName);

// Where the directory is damaged, the GL marker is looked for by its bytes:
// a zero byte, then GL_ + levelName zero-padded to eight bytes, wholly
// between from (the end of the level's marker) and to (the next level's
// marker, or the file's end). The offsets of the names of the first two
// found, nearest the start first: one alone is the level's; of several, none
// can be told to be. Reads through ReadAt, so a read the system reports
// failed goes to the error trap.
std::vector<FileOffset> FindGlMarkerBytes(const PwadFile& pwad, FileOffset from, FileOffset to,
                                            std::string_view levelName);

}  // namespace orvant
