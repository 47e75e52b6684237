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

#include "base/trapped_failure.h"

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

struct PwadFile {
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
SystemText ResolvePwadPath(const SystemText& typedName);

// Opens the existing regular file. For writing: reading and writing if
// allowed, else writing only, else reading only; otherwise reading only, so
// that a run that never writes cannot write by mistake. Never creates a file
// and never blocks on a FIFO or device; any failure goes to the error trap.
void OpenPwadFile(PwadFile& pwad, const SystemText& path, bool forWriting);

// Opens the file and checks its signature. On a file without it, prints the
// "is not a PWAD" line and returns false; the file stays open for the caller
// to close.
bool OpenPwad(Console& console, PwadFile& pwad, const SystemText& typedName,
              std::string_view nameWad, bool forWriting);

// Whether the path the file was opened by still names the open file (the
// same file on the same device), and not another file moved there, or none.
bool StillSameFile(const PwadFile& pwad);

void ClosePwad(PwadFile& pwad);

std::int64_t Length(const PwadFile& pwad);

// Fills count bytes from offset; bytes at or past the end of the file are
// zero bytes. An offset below 0, or a read the system reports failed, goes
// to the error trap.
void ReadInto(const PwadFile& pwad, std::int64_t offset, char* bytes, std::size_t count);
std::string ReadAt(const PwadFile& pwad, std::int64_t offset, std::size_t count);

// Writes every byte at offset and has them reach the storage before it
// returns; all of them or none. Bytes past the end of the file are written
// first, so a file that cannot grow (a size limit, a full disk) keeps its old
// bytes; a write that fails or is cut short later, or a failed sync, has the
// old bytes put back (and the old length) before it goes to the trap. A file
// opened for reading only, or that cannot be read (its old bytes could not be
// put back), goes to the trap before anything is written.
void WriteAt(const PwadFile& pwad, std::int64_t offset, std::string_view bytes);

// An exclusive lock on the whole open file, held from the re-check before a
// write to the end of the write, so that two runs never both write what each
// checked alone. It waits while another program holds the file locked; a
// failure goes to the trap. POSIX: flock(2), the lock flock(1) takes too;
// Windows: LockFileEx over every byte. Released when it goes out of scope.
struct PwadLock {
    explicit PwadLock(const PwadFile& locked);
    ~PwadLock();
    PwadLock(const PwadLock&) = delete;
    PwadLock& operator=(const PwadLock&) = delete;
    const PwadFile& pwad;
};

// A read-only view of count bytes from offset, all inside the file when it
// is mapped, mapped into memory; bytes is null when the system will not map
// them. Reading a mapped byte that the file no longer holds (it shrank
// meanwhile) faults: only ScanMappedBlock (marker_scan_blocks.h) reads them. For tests, reading the
// byte at file offset faultAt, when it lies in the view, faults too (and its
// page with it).
struct MappedBytes {
    const char* bytes = nullptr;
    void* mapping = nullptr;
    std::size_t mappingSize = 0;
};

MappedBytes MapBytes(const PwadFile& pwad, std::int64_t offset, std::size_t count, std::int64_t faultAt = -1);
void UnmapBytes(MappedBytes& mapped);

// Whether mapping the file is the cheaper way to read all of it: no when the
// system caches its pages in small pages, where reading them into a buffer
// costs less. A cheap probe that changes nothing; yes when unsure.
bool MappingPays(const PwadFile& pwad, std::int64_t length);

}  // namespace orvant
