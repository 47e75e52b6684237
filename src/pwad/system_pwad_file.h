// The calls each system's file-access file supplies (posix_pwad_file.cpp,
// windows_pwad_file.cpp), one thin call of the system each, beside what
// pwad_file.h declares for them to define (the path's lookup, the length,
// the same-file check, the mapping). What is policy and the same on every
// system, the order of the open modes and the read and write loops, is
// pwad_file.cpp's, built on these. Each error is the system's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pwad/pwad_file.h"

namespace orvant {

// What one open attempt gave: the handle, or NoFileHandle and the system's
// reason, or for a file of the wrong kind (which no other access mode
// mends), the whole cause.
struct [[nodiscard]] OpenAttempt {
    FileHandle handle = NoFileHandle;
    SystemError error = 0;
    std::string wrongKind;
};

// Opens the existing file at path with the access asked, as a regular file
// (on Windows, a file on a disk) only: the system's refusal comes back, and
// for a file of another kind the cause that says so. Never creates a file
// and never blocks on a FIFO or device.
OpenAttempt OpenExistingFile(const SystemText& path, bool readable, bool writable);

// A refusal of this access that a weaker access may yet meet.
bool IsAccessRefusal(SystemError error);

void CloseFile(FileHandle handle);

// The open file's length, or 0 and the system's reason.
struct [[nodiscard]] LengthQuery {
    FileOffset length = 0;
    SystemError error = 0;
};
LengthQuery QueryLength(FileHandle handle);

// path as causes show it: quoted, in UTF-8 on Windows.
std::string QuotedPath(const SystemText& path);

// What one transfer moved: bytes 0 and no error at the end of the file; a
// write that stores nothing is an error.
struct [[nodiscard]] Transfer {
    std::size_t bytes = 0;
    SystemError error = 0;
};

// One read or write of at most count bytes at offset; an interrupted call is
// made again.
Transfer ReadSome(FileHandle handle, FileOffset offset, char* bytes, std::size_t count);
Transfer WriteSome(FileHandle handle, FileOffset offset, const char* bytes, std::size_t count);

// A read-only view of size bytes of the file from start (a multiple of the
// system's mapping granularity); null when the system will not map them.
// Alone in its file (posix_view_mapping.cpp, windows_view_mapping.cpp), so
// that the unit tests can link their own, which makes a chosen byte fault
// (tests/view_faults.h).
void* MapFileView(FileHandle handle, FileOffset start, std::size_t size);

// Whether mapping the file is the cheaper way to read all of it: no when the
// system caches its pages in small pages, where reading them into a buffer
// costs less. A cheap probe that changes nothing; yes when unsure.
bool MappingPays(const PwadFile& pwad, FileOffset length);

[[nodiscard]] SystemError SyncFile(const PwadFile& pwad);
[[nodiscard]] SystemError SetFileLength(const PwadFile& pwad, FileOffset length);
// Takes the exclusive lock of the whole file without waiting: true when
// taken, false when another holder has it; any other failure goes to the
// trap.
bool TryLockWholeFile(const PwadFile& pwad);
void UnlockWholeFile(const PwadFile& pwad);

}  // namespace orvant
