// The PWAD on DOS, through int 21h: opened by its name as typed (DOS finds
// names whatever their letter case), never created; read and written at
// 32-bit offsets, each transfer after a seek from the start (AH=42h); the
// commit call (AH=68h) as the sync. DOS has no mapping: MapBytes gives none,
// and the scan reads the file in blocks. DOS has no lock a program can count
// on either: the lock is taken at once.
#include "pwad/pwad_file.h"

#include <algorithm>

#include "base/ascii_case.h"
#include "base/dos_calls.h"
#include "base/dos_handles.h"
#include "base/trapped_failure.h"
#include "pwad/system_pwad_file.h"

namespace orvant {
namespace {

// DOS's error codes that this file gives or tells apart.
constexpr SystemError AccessDenied = 5;
constexpr SystemError WriteProtected = 0x13;
constexpr SystemError SharingViolation = 0x20;
constexpr SystemError DiskFull = 0x27;
constexpr SystemError SeekPastLimit = 0x19;  // "seek error": before the start

constexpr std::uint16_t IsDevice = 0x80;
constexpr std::uint16_t FolderAttribute = 0x10;  // AX=4300h, CX: a folder
// The most one call moves: DOS counts in 16 bits, and the buffer lies in
// the program's segment.
constexpr std::size_t MostPerCall = 0x8000;

std::uint16_t Handle(const PwadFile& pwad) { return static_cast<std::uint16_t>(pwad.handle); }

// Moves the file's position to offset from its start; DOS's error when it
// cannot, or when offset lies before the start.
SystemError SeekTo(std::uint16_t handle, FileOffset offset) {
    if (offset < 0) return SeekPastLimit;
    return DosSeek(handle, static_cast<std::uint32_t>(offset), SeekFrom::Start).error;
}

// A transfer as the file layer counts it.
Transfer TransferOf(DosReply reply) { return {reply.value, reply.error}; }

}  // namespace

// DOS's names ignore letter case already: the name is the path.
ResolvedPath TryResolvePwadPath(const SystemText& typedName) { return {typedName, {}}; }

// AL: 0 read, 1 write, 2 both; a device (CON, NUL, a printer) opens as a
// file would, and is refused here.
OpenAttempt OpenExistingFile(const SystemText& path, bool readable, bool writable) {
    const DosReply open = DosOpen(path.c_str(), readable && writable ? 2 : writable ? 1 : 0);
    if (open.error != 0) return {NoFileHandle, open.error, {}};
    DosRegisters info;
    info.ax = 0x4400;
    info.bx = open.value;
    CallDos(info);
    if (!info.carry && (info.dx & IsDevice) == 0) return {open.value, 0, {}};
    DosClose(open.value);
    if (info.carry) return {NoFileHandle, info.ax, {}};
    return {NoFileHandle, 0, "cannot open " + QuotedPath(path) + ": not a regular file"};
}

bool IsAccessRefusal(SystemError error) {
    return error == AccessDenied || error == WriteProtected || error == SharingViolation;
}

void CloseFile(FileHandle handle) { DosClose(static_cast<std::uint16_t>(handle)); }

std::string QuotedPath(const SystemText& path) { return "\"" + path + "\""; }

// DOS keeps no number of a file that a name could be checked against: the
// name still names what it named.
bool StillSameFile(const PwadFile&) { return true; }

// The length is where a seek to the end (AX=4202h) lands; every read and
// write seeks to its own offset first. A file longer than the build's
// offsets reach (a FAT32 drive holds up to 4 GiB) is refused.
LengthQuery QueryLength(FileHandle handle) {
    const DosPosition end = DosSeek(static_cast<std::uint16_t>(handle), 0, SeekFrom::End);
    if (end.error != 0) return {0, end.error};
    if (end.at > static_cast<std::uint32_t>(LongestFile)) return {0, FileTooLong};
    return {static_cast<FileOffset>(end.at), 0};
}

// DOS's names ignore letter case: the one entry that can stand beside path
// is its stem with the extension, which AX=4300h finds or not (a folder of
// that name is none).
std::vector<SystemText> FilesBeside(const SystemText& path, std::string_view extension) {
    const auto folderEnd = path.find_last_of("\\/:");
    const auto dot = path.rfind('.');
    const bool dotInName = dot != std::string::npos && (folderEnd == std::string::npos || dot > folderEnd);
    const SystemText beside = (dotInName ? path.substr(0, dot) : path) + "." + std::string(extension);
    if (UpperCased(beside) == UpperCased(path)) return {};
    DosRegisters r;
    r.ax = 0x4300;
    r.dx = NearAddress(beside.c_str());
    CallDos(r);
    if (r.carry || (r.cx & FolderAttribute) != 0) return {};
    return {beside};
}

// AX=4300h asks a name's attributes: error 2 or 3, no such file or folder.
bool NothingNamed(const SystemText& path) {
    DosRegisters r;
    r.ax = 0x4300;
    r.dx = NearAddress(path.c_str());
    CallDos(r);
    return r.carry && (r.ax == 2 || r.ax == 3);
}

Transfer ReadSome(FileHandle handle, FileOffset offset, char* bytes, std::size_t count) {
    const auto h = static_cast<std::uint16_t>(handle);
    if (const SystemError error = SeekTo(h, offset); error != 0) return {0, error};
    return TransferOf(DosRead(h, bytes, static_cast<std::uint16_t>(std::min(count, MostPerCall))));
}

// A write of no bytes would cut the file at the offset (AH=40h, CX=0): it is
// never made here; one that stores nothing is a full disk.
Transfer WriteSome(FileHandle handle, FileOffset offset, const char* bytes, std::size_t count) {
    if (count == 0) return {0, 0};
    const auto h = static_cast<std::uint16_t>(handle);
    if (const SystemError error = SeekTo(h, offset); error != 0) return {0, error};
    const DosReply written = DosWrite(h, bytes, static_cast<std::uint16_t>(std::min(count, MostPerCall)));
    if (written.error == 0 && written.value == 0) return {0, DiskFull};
    return TransferOf(written);
}

// Reading is the only way on DOS.
bool MappingPays(const PwadFile&, FileOffset) { return false; }

// AH=68h (DOS 3.3 and later) writes DOS's buffers of the file to the disk.
SystemError SyncFile(const PwadFile& pwad) {
    DosRegisters r;
    r.ax = 0x6800;
    r.bx = Handle(pwad);
    CallDos(r);
    return r.carry ? r.ax : 0;
}

// A write of no bytes at the length sets it, shorter or longer.
SystemError SetFileLength(const PwadFile& pwad, FileOffset length) {
    if (const SystemError error = SeekTo(Handle(pwad), length); error != 0) return error;
    return DosWrite(Handle(pwad), nullptr, 0).error;
}

// One program runs at a time; SHARE's locks are not there to count on.
bool TryLockWholeFile(const PwadFile&) { return true; }
void UnlockWholeFile(const PwadFile&) {}

MappedBytes MapBytes(const PwadFile&, FileOffset, std::size_t) { return {}; }
// Nothing is ever mapped; the record is emptied field by field (its move
// assignment unmaps first, which would call this again).
void UnmapBytes(MappedBytes& mapped) noexcept {
    mapped.bytes = nullptr;
    mapped.mapping = nullptr;
    mapped.mappingSize = 0;
}
bool MappedBytesLost(const MappedBytes&) { return false; }

}  // namespace orvant
