// The one file the program works on, addressed by 0-based byte offsets.
//
// On-disk layout the program relies on: the four signature bytes "PWAD" at
// offsets 0 to 3. Nothing else of the file's structure is read; level markers
// are found by their bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/trapped_failure.h"
#include "pwad/block_sizes.h"

namespace orvant {

struct Console;

// The system's handle of the open file, a POSIX descriptor or a Windows
// HANDLE, held as a number either fits in. Both systems' failed opens give
// -1, which is never stored.
using FileHandle = std::intptr_t;
inline constexpr FileHandle NoFileHandle = -1;

// Text as the system hands it over in the arguments and takes it back in a
// path: bytes on POSIX systems, UTF-16 on Windows, so that a name that is
// not valid UTF-16 still names exactly its file.
using SystemText = std::filesystem::path::string_type;

// The open file, closed once: by ClosePwad, or else by its destructor (a
// run that fails leaves its frames by the trap). Moved, never copied, so
// that one handle has one owner.
struct PwadFile {
    PwadFile() = default;
    PwadFile(PwadFile&& other) noexcept;
    PwadFile& operator=(PwadFile&& other) noexcept;
    PwadFile(const PwadFile&) = delete;
    PwadFile& operator=(const PwadFile&) = delete;
    ~PwadFile();

    FileHandle handle = NoFileHandle;  // NoFileHandle until opened
    bool readable = false; // the access granted when it was opened
    bool writable = false;
    SystemText path;       // the path it was opened by
    SystemError refusal = 0;  // why reading and writing were not both granted
};

// The path as causes show it: "x.wad", quoted, in UTF-8 on Windows.
std::string Quoted(const PwadFile& pwad);

inline constexpr std::string_view PwadSignature = "PWAD";

// The path to open for the name the user typed: the name itself when an entry
// of that name exists, else the one entry of its folder that matches it
// ignoring letter case, else the name itself (which will then not be found).
// Several entries that match so go to the trap.
SystemText ResolvePwadPath(const SystemText& typedName);
// The same for a caller that goes on after a failure (one file of a
// listing): the path, or the cause where several entries match. Each
// system's own (posix_pwad_file.cpp, windows_pwad_file.cpp).
struct [[nodiscard]] ResolvedPath {
    SystemText path;
    std::string failure;  // empty when the path is found
};
ResolvedPath TryResolvePwadPath(const SystemText& typedName);

// Whether no entry of the file system has this name, not even a symbolic
// link that points nowhere (POSIX lstat, Windows GetFileAttributesW, DOS
// int 21h AX=4300h); false too when the system cannot tell (a folder that
// may not be searched).
bool NothingNamed(const SystemText& path);

// The entries of the folder that holds path whose names are path's with its
// extension (from its last dot; the whole name where it has none) replaced
// by "." + extension, in any letter case of the extension: x.GWA as well as
// x.gwa beside x.wad. Never path itself; none where the folder cannot be
// read.
std::vector<SystemText> FilesBeside(const SystemText& path, std::string_view extension);

// Opens the existing regular file. For writing: reading and writing if
// allowed, else writing only, else reading only; otherwise reading only, so
// that a run that never writes cannot write by mistake. Never creates a file
// and never blocks on a FIFO or device; any failure goes to the error trap.
void OpenPwadFile(PwadFile& pwad, const SystemText& path, bool forWriting);
// The same for a caller that goes on after a failure (one file of a
// listing): the cause comes back, empty when the file is open.
[[nodiscard]] std::string TryOpenPwadFile(PwadFile& pwad, const SystemText& path, bool forWriting);

// Opens the file and checks its signature. On a file without it, prints the
// "is not a PWAD" line and returns false; the file stays open for the caller
// to close.
bool OpenPwad(Console& console, PwadFile& pwad, const SystemText& typedName,
              std::string_view nameWad, bool forWriting);

// Whether the path the file was opened by still names the open file (the
// same file on the same device), and not another file moved there, or none.
bool StillSameFile(const PwadFile& pwad);

void ClosePwad(PwadFile& pwad);

// The file's length; a failure goes to the error trap.
FileOffset Length(const PwadFile& pwad);

// Fills count bytes from offset; bytes at or past the end of the file are
// zero bytes. An offset below 0, or a read the system reports failed, goes
// to the error trap.
void ReadInto(const PwadFile& pwad, FileOffset offset, char* bytes, std::size_t count);
std::string ReadAt(const PwadFile& pwad, FileOffset offset, std::size_t count);

// The same for a caller that goes on after a failure (the read-back after a
// failed write, the notes after a rename, one file of a listing): the cause
// the trap would have had comes back instead, empty when none.
[[nodiscard]] std::string TryReadInto(const PwadFile& pwad, FileOffset offset, char* bytes, std::size_t count);
struct [[nodiscard]] BytesRead {
    std::string bytes;
    std::string failure;  // the cause; empty when the bytes were read
};
BytesRead TryReadAt(const PwadFile& pwad, FileOffset offset, std::size_t count);
struct [[nodiscard]] LengthRead {
    FileOffset length = 0;
    std::string failure;  // the cause; empty when the length was read
};
LengthRead TryLength(const PwadFile& pwad);

struct PwadLock;

// One name to write in place: where it begins, the bytes the file holds
// there now (read under the lock; zero bytes for those past the end), and
// the bytes it gets, as many.
struct NameWrite {
    FileOffset offset = 0;
    std::string oldBytes;
    std::string newBytes;
};

// Writes the names in order, each synced before the next, and has them all
// or, as far as the system allows, none. Bytes past the end of the file are
// written first, so a file that cannot grow keeps its old bytes. When a
// write or sync fails, or is cut short, every name written so far gets its
// old bytes back, the last first, and the old length where the name that
// made the file longer holds its old bytes again (read back); a name that
// then holds neither its old nor its new bytes gets its new ones whole. The
// failure goes to the trap with the system's reason, and, where the file was
// not put back as it was, with a second line that says what it may now hold:
// each name read back, old or new, and its offset. A file opened for reading
// only, or that cannot be read, goes to the trap before anything is written.
// Written under the lock given, which the caller took before it checked
// oldBytes: the file is the lock's.
void WriteNames(const PwadLock& lock, const std::vector<NameWrite>& writes);
// The same, where the caller goes on after a failure (to put another file's
// names back): what the trap would have had comes back instead, empty when
// every name is written.
struct [[nodiscard]] WriteFailure {
    std::string cause;
    std::string aftermath;
};
WriteFailure TryWriteNames(const PwadLock& lock, const std::vector<NameWrite>& writes);

// WriteNames of the one name bytes at offset, its old bytes read first.
void WriteAt(const PwadLock& lock, FileOffset offset, std::string_view bytes);

// How long a lock that another program holds is waited for, at most, and
// how often it is tried meanwhile: long enough for a script or editor that
// holds it for a moment, short enough that a lock never let go ends the run
// before the user wonders.
inline constexpr int LockWaitLimitMs = 10'000;
inline constexpr int LockRetryMs = 200;

// An exclusive lock on the whole open file, held from the re-check before a
// write to the end of the write, so that two runs never both write what each
// checked alone. POSIX: flock(2), the lock flock(1) takes too; Windows:
// LockFileEx over every byte. Tried without waiting; while another program
// holds it, the console says so at once, and it is tried again every
// LockRetryMs until waitLimitMs have passed, or, where the keys come from a
// terminal, a key is typed after that line (keys typed before it stay for
// whoever reads them next). Either end goes to the trap ("locked by another
// program"), as does any other failure. Released when it goes out of scope.
struct PwadLock {
    PwadLock(Console& console, const PwadFile& locked, int waitLimitMs = LockWaitLimitMs);
    ~PwadLock();
    PwadLock(const PwadLock&) = delete;
    PwadLock& operator=(const PwadLock&) = delete;
    const PwadFile& pwad;
};

// A read-only view of count bytes from offset, all inside the file when it
// is mapped, mapped into memory; bytes is null when the system will not map
// them. Reading a mapped byte that the file no longer holds (it shrank
// meanwhile) faults: only the scan's guard (ScanMappedBytes,
// marker_scan_blocks.h) reads them.
struct MappedBytes;
// The system's unmapping, which leaves the record empty.
void UnmapBytes(MappedBytes& mapped) noexcept;

// Unmapped once: by UnmapBytes, or else by its destructor; moved, never
// copied.
struct MappedBytes {
    MappedBytes() = default;
    MappedBytes(const char* first, void* view, std::size_t viewSize) noexcept
        : bytes(first), mapping(view), mappingSize(viewSize) {}
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes& operator=(MappedBytes&& other) noexcept;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes() { UnmapBytes(*this); }

    const char* bytes = nullptr;
    void* mapping = nullptr;
    std::size_t mappingSize = 0;
};

MappedBytes MapBytes(const PwadFile& pwad, FileOffset offset, std::size_t count);

// Whether reading the mapped bytes faulted and the file layer could not read
// them in their place either, so that they read as zeros. Windows contains
// such a fault itself, reading the view's bytes by ReadFile instead; on a
// POSIX system the fault is the scan's to catch, and this is never so.
bool MappedBytesLost(const MappedBytes& mapped);

// How a scan of the whole file reads it: mapped, a block of MapBlockBytes at
// a time, or read into a buffer, a block of ReadBlockBytes at a time (the
// system's sizes, pwad/block_sizes.h).
struct FileAccess {
    bool mapBlocks = true;
    std::size_t blockBytes = MapBlockBytes;
};

// The one choice of map or read: a file that the cache holds in small pages
// is read into a small buffer, which costs less than mapping it; the
// system's probe that tells is worth its cost only on a file of
// ProbeWorthBytes or more. Mapped when unsure.
inline constexpr FileOffset ProbeWorthBytes = FileOffset{64} << 20;
FileAccess ChooseFileAccess(const PwadFile& pwad);

}  // namespace orvant
