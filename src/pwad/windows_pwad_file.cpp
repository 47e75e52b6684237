// The PWAD on Windows: opened by the wide name it was given, read and written
// at 64-bit offsets through the handle, mapped in views aligned to the
// allocation granularity.
#include "pwad/pwad_file.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "base/trapped_failure.h"
#include "pwad/system_pwad_file.h"
#include "pwad/windows_view_guard.h"

namespace orvant {
namespace {

// Longest transfer one ReadFile or WriteFile call is asked for.
constexpr std::size_t LargestTransfer = 1u << 30;

HANDLE Handle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

HANDLE Handle(const PwadFile& pwad) { return Handle(pwad.handle); }

// A wide name in UTF-8, as causes show it; a lone surrogate shows as U+FFFD.
std::string Utf8Name(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

// Only a file on a disk is a PWAD: NUL, CON, COM1, pipes and directories are
// turned away as soon as they are open, before anything reads from them.
bool IsDiskFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    const auto value = static_cast<std::uint64_t>(offset);
    at.Offset = static_cast<DWORD>(value & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(value >> 32);
    return at;
}

DWORD TransferSize(std::size_t left) { return static_cast<DWORD>(std::min(left, LargestTransfer)); }

}  // namespace

// Windows finds names regardless of letter case: the name is opened as typed.
ResolvedPath TryResolvePwadPath(const SystemText& typedName) { return {typedName, {}}; }

// Windows names ignore letter case already: the one name with the extension
// replaced is the file, where it is one.
std::vector<SystemText> FilesBeside(const SystemText& path, std::string_view extension) {
    const auto separator = path.find_last_of(L"\\/:");
    const std::size_t baseStart = separator == SystemText::npos ? 0 : separator + 1;
    const auto dot = path.rfind(L'.');
    const std::size_t stemEnd = dot == SystemText::npos || dot < baseStart ? path.size() : dot;
    SystemText beside = path.substr(0, stemEnd) + L".";
    for (const char c : extension) beside += static_cast<wchar_t>(c);
    if (CompareStringOrdinal(beside.c_str(), -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) return {};
    const DWORD attributes = GetFileAttributesW(beside.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return {beside};
}

OpenAttempt OpenExistingFile(const SystemText& path, bool readable, bool writable) {
    if (path.empty()) return {NoFileHandle, ERROR_INVALID_NAME, {}};
    const DWORD access = (readable ? GENERIC_READ : 0) | (writable ? GENERIC_WRITE : 0);
    HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // CreateFileW refuses a folder as access denied, which would send
        // the user after permissions.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return {NoFileHandle, 0, "cannot open " + QuotedPath(path) + ": it is a folder, not a file"};
        }
        return {NoFileHandle, error, {}};
    }
    if (!IsDiskFile(file)) {
        CloseHandle(file);
        return {NoFileHandle, 0, "cannot open " + QuotedPath(path) + ": not a file on a disk"};
    }
    return {reinterpret_cast<FileHandle>(file), 0, {}};
}

// A sharing violation counts: another program that holds the file for
// reading only still lets us read it.
bool IsAccessRefusal(SystemError error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_SHARING_VIOLATION;
}

void CloseFile(FileHandle handle) { CloseHandle(Handle(handle)); }

std::string QuotedPath(const SystemText& path) { return "\"" + Utf8Name(path) + "\""; }

// The same file is the same volume and the same file index, asked of the open
// handle and of a handle that the path opens now (with no access to the
// file's bytes, so that nothing the path names is refused).
bool StillSameFile(const PwadFile& pwad) {
    BY_HANDLE_FILE_INFORMATION opened{};
    if (GetFileInformationByHandle(Handle(pwad), &opened) == 0) return false;
    HANDLE named = CreateFileW(pwad.path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION now{};
    const bool known = GetFileInformationByHandle(named, &now) != 0;
    CloseHandle(named);
    return known && now.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
           now.nFileIndexHigh == opened.nFileIndexHigh && now.nFileIndexLow == opened.nFileIndexLow;
}

bool NothingNamed(const SystemText& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

LengthQuery QueryLength(FileHandle handle) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(Handle(handle), &size) == 0) return {0, GetLastError()};
    return {size.QuadPart, 0};
}

// Reading at or past the end of the file gives ERROR_HANDLE_EOF: no bytes.
Transfer ReadSome(FileHandle handle, FileOffset offset, char* bytes, std::size_t count) {
    OVERLAPPED at = At(offset);
    DWORD n = 0;
    if (ReadFile(Handle(handle), bytes, TransferSize(count), &n, &at) != 0) return {n, 0};
    const DWORD error = GetLastError();
    return {0, error == ERROR_HANDLE_EOF ? 0 : error};
}

Transfer WriteSome(FileHandle handle, FileOffset offset, const char* bytes, std::size_t count) {
    OVERLAPPED at = At(offset);
    DWORD n = 0;
    if (WriteFile(Handle(handle), bytes, TransferSize(count), &n, &at) == 0) return {0, GetLastError()};
    if (n == 0) return {0, ERROR_HANDLE_DISK_FULL};
    return {n, 0};
}

SystemError SyncFile(const PwadFile& pwad) { return FlushFileBuffers(Handle(pwad)) != 0 ? 0 : GetLastError(); }

SystemError SetFileLength(const PwadFile& pwad, FileOffset length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return SetFileInformationByHandle(Handle(pwad), FileEndOfFileInfo, &end, sizeof end) != 0 ? 0 : GetLastError();
}

// Every byte there is, and past them: the range a lock of the whole file
// takes, from offset 0 on.
constexpr DWORD WholeRange = MAXDWORD;

bool TryLockWholeFile(const PwadFile& pwad) {
    OVERLAPPED at = At(0);
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(Handle(pwad), flags, 0, WholeRange, WholeRange, &at) != 0) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION) return false;
    FailToTrap(CauseOf("cannot lock " + Quoted(pwad), error));
}

void UnlockWholeFile(const PwadFile& pwad) {
    OVERLAPPED at = At(0);
    UnlockFileEx(Handle(pwad), 0, WholeRange, WholeRange, &at);
}

// Views start at a multiple of the allocation granularity (64 KiB), not of
// the page size as on POSIX systems.
MappedBytes MapBytes(const PwadFile& pwad, FileOffset offset, std::size_t count) {
    static const std::int64_t granularity = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return static_cast<std::int64_t>(info.dwAllocationGranularity);
    }();
    if (!pwad.readable) return {};
    const std::int64_t start = offset - offset % granularity;
    const auto size = static_cast<std::size_t>(offset - start) + count;
    void* view = MapFileView(pwad.handle, start, size);
    if (view == nullptr) return {};
    GuardView(pwad.handle, view, size, start);
    return MappedBytes{static_cast<const char*>(view) + (offset - start), view, size};
}

// A view whose reading faulted has been replaced by memory of our own.
void UnmapBytes(MappedBytes& mapped) noexcept {
    if (mapped.mapping == nullptr) return;
    if (EndViewGuard()) {
        VirtualFree(mapped.mapping, 0, MEM_RELEASE);
    } else {
        UnmapViewOfFile(mapped.mapping);
    }
    mapped.bytes = nullptr;
    mapped.mapping = nullptr;
    mapped.mappingSize = 0;
}

// Windows caches mapped files in small pages only, and no probe tells more;
// mapping is kept, as where the answer is not known elsewhere.
bool MappingPays(const PwadFile&, FileOffset) { return true; }

bool MappedBytesLost(const MappedBytes& mapped) {
    return mapped.mapping != nullptr && ViewBytesLost(mapped.mapping);
}

}  // namespace orvant
