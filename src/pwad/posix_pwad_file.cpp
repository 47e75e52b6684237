// The PWAD on a POSIX system: opened by the bytes of its name, read and
// written at offsets through the descriptor (pread, pwrite), mapped with
// mmap (a fault in a mapping is the scan's to catch: posix_scan_guard.cpp).
#include "pwad/pwad_file.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ascii_case.h"
#include "base/trapped_failure.h"
#include "pwad/system_pwad_file.h"

namespace orvant {
namespace {

// O_NONBLOCK: opening a FIFO must not wait for a writer. O_NOCTTY: a terminal
// device named by mistake must not become our controlling terminal.
constexpr int OpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int Descriptor(const PwadFile& pwad) { return static_cast<int>(pwad.handle); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperCase(a[i]) != UpperCase(b[i])) return false;
    }
    return true;
}

// The large page of the system's page cache, and the part of Linux's
// PAGEMAP_SCAN (6.7 and later) that tells whether memory is mapped in large
// pages, declared here for older system headers.
constexpr std::int64_t LargePageBytes = std::int64_t{2} << 20;

struct PageRegion {
    std::uint64_t start, end, categories;
};
struct PagemapScan {
    std::uint64_t size, flags, start, end, walkEnd, regions, regionCount, maxPages;
    std::uint64_t categoryInverted, categoryMask, categoryAnyOf, returnMask;
};
constexpr unsigned long PagemapScanRequest = _IOWR('f', 16, PagemapScan);
constexpr std::uint64_t PageIsHuge = 1u << 6;

// Whether the first page of the mapped region is mapped as part of a large
// page; true when the system cannot tell.
bool MappedInLargePage(const void* region) {
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0) return true;
    PageRegion found{};
    PagemapScan scan{};
    scan.size = sizeof scan;
    scan.start = reinterpret_cast<std::uintptr_t>(region);
    scan.end = scan.start + static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    scan.regions = reinterpret_cast<std::uintptr_t>(&found);
    scan.regionCount = 1;
    scan.categoryAnyOf = PageIsHuge;
    scan.returnMask = PageIsHuge;
    const int regions = ioctl(pagemap, PagemapScanRequest, &scan);
    close(pagemap);
    return regions != 0;  // -1: the system has no such request
}

int AccessFlags(bool readable, bool writable) {
    if (readable && writable) return O_RDWR;
    return writable ? O_WRONLY : O_RDONLY;
}

}  // namespace

ResolvedPath TryResolvePwadPath(const SystemText& typedName) {
    struct stat status {};
    if (stat(typedName.c_str(), &status) == 0 || errno != ENOENT) return {typedName, {}};

    const auto slash = typedName.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : typedName.substr(0, slash + 1);
    const std::string_view base = slash == std::string::npos
                                      ? std::string_view(typedName)
                                      : std::string_view(typedName).substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return {typedName, {}};
    std::string match;
    int matches = 0;
    while (const dirent* entry = readdir(dir)) {
        if (SameIgnoringCase(entry->d_name, base)) {
            match = entry->d_name;
            ++matches;
        }
    }
    closedir(dir);
    // Which of several the user meant cannot be told: say so, rather than
    // that nothing of the name exists.
    if (matches > 1) {
        return {typedName, "cannot open " + QuotedPath(typedName) + ": no file has that name, and " +
                               std::to_string(matches) + " have it but for letter case"};
    }
    if (matches == 0) return {typedName, {}};
    return {slash == std::string::npos ? match : folder + match, {}};
}

std::vector<SystemText> FilesBeside(const SystemText& path, std::string_view extension) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string stem = base.substr(0, base.rfind('.'));
    std::vector<SystemText> found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == base || name.size() != stem.size() + 1 + extension.size() || !name.starts_with(stem) ||
            name[stem.size()] != '.' || !SameIgnoringCase(name.substr(stem.size() + 1), extension)) {
            continue;
        }
        found.push_back(slash == std::string::npos ? std::string(name) : folder + std::string(name));
    }
    closedir(dir);
    return found;
}

OpenAttempt OpenExistingFile(const SystemText& path, bool readable, bool writable) {
    const int fd = open(path.c_str(), AccessFlags(readable, writable) | OpenFlags);
    if (fd < 0) return {NoFileHandle, static_cast<SystemError>(errno), {}};
    struct stat status {};
    const bool known = fstat(fd, &status) == 0;
    if (known && S_ISREG(status.st_mode)) return {fd, 0, {}};
    const int error = errno;
    close(fd);
    const std::string cannotOpen = "cannot open " + QuotedPath(path);
    if (!known) return {NoFileHandle, 0, CauseOf(cannotOpen, static_cast<SystemError>(error))};
    if (S_ISDIR(status.st_mode)) return {NoFileHandle, 0, CauseOf(cannotOpen, EISDIR)};
    return {NoFileHandle, 0, cannotOpen + ": not a regular file"};
}

bool IsAccessRefusal(SystemError error) { return error == EACCES || error == EPERM || error == EROFS; }

void CloseFile(FileHandle handle) { close(static_cast<int>(handle)); }

std::string QuotedPath(const SystemText& path) { return "\"" + path + "\""; }

bool StillSameFile(const PwadFile& pwad) {
    struct stat opened {};
    struct stat named {};
    return fstat(Descriptor(pwad), &opened) == 0 && stat(pwad.path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// lstat, so that a symbolic link that points nowhere is still an entry.
bool NothingNamed(const SystemText& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

LengthQuery QueryLength(FileHandle handle) {
    struct stat status {};
    if (fstat(static_cast<int>(handle), &status) != 0) return {0, static_cast<SystemError>(errno)};
    return {status.st_size, 0};
}

Transfer ReadSome(FileHandle handle, FileOffset offset, char* bytes, std::size_t count) {
    for (;;) {
        const ssize_t n = pread(static_cast<int>(handle), bytes, count, static_cast<off_t>(offset));
        if (n >= 0) return {static_cast<std::size_t>(n), 0};
        if (errno != EINTR) return {0, static_cast<SystemError>(errno)};
    }
}

Transfer WriteSome(FileHandle handle, FileOffset offset, const char* bytes, std::size_t count) {
    for (;;) {
        const ssize_t n = pwrite(static_cast<int>(handle), bytes, count, static_cast<off_t>(offset));
        if (n > 0) return {static_cast<std::size_t>(n), 0};
        if (n == 0) return {0, ENOSPC};
        if (errno != EINTR) return {0, static_cast<SystemError>(errno)};
    }
}

SystemError SyncFile(const PwadFile& pwad) {
    return fdatasync(Descriptor(pwad)) == 0 ? 0 : static_cast<SystemError>(errno);
}

SystemError SetFileLength(const PwadFile& pwad, FileOffset length) {
    return ftruncate(Descriptor(pwad), static_cast<off_t>(length)) == 0 ? 0 : static_cast<SystemError>(errno);
}

bool TryLockWholeFile(const PwadFile& pwad) {
    while (flock(Descriptor(pwad), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) FailToTrap(CauseOf("cannot lock " + Quoted(pwad), static_cast<SystemError>(errno)));
    }
    return true;
}

void UnlockWholeFile(const PwadFile& pwad) { flock(Descriptor(pwad), LOCK_UN); }

MappedBytes MapBytes(const PwadFile& pwad, FileOffset offset, std::size_t count) {
    static const auto pageSize = static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
    const std::int64_t start = offset - offset % pageSize;
    const auto size = static_cast<std::size_t>(offset - start) + count;
    void* mapping = MapFileView(pwad.handle, start, size);
    if (mapping == nullptr) return {};
    MappedBytes mapped{static_cast<const char*>(mapping) + (offset - start), mapping, size};
#if defined(MADV_HUGEPAGE)
    // Large pages, where the system has them for files: mapping the window is
    // then nearly free, and a file read in this way stays in large pages in
    // the cache, which makes every later read of it cheaper too.
    madvise(mapping, size, MADV_HUGEPAGE);
#endif
    return mapped;
}

// Probes one large page's worth of the file near its end: not in the cache
// (mapping then reads the file in large pages, and leaves it cached so), or
// cached and mapped as a large page, says yes. Reading the page in with
// MADV_POPULATE_READ fails cleanly where a read of it would fault.
bool MappingPays(const PwadFile& pwad, FileOffset length) {
    const std::int64_t start = length / LargePageBytes * LargePageBytes - LargePageBytes;
    if (start < 0) return true;
    const auto size = static_cast<std::size_t>(LargePageBytes);
    void* region = mmap(nullptr, size, PROT_READ, MAP_SHARED, Descriptor(pwad), static_cast<off_t>(start));
    if (region == MAP_FAILED) return true;
    bool pays = true;
#if defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_READ)
    madvise(region, size, MADV_HUGEPAGE);
    unsigned char cached = 0;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (mincore(region, page, &cached) == 0 && (cached & 1) != 0 &&
        madvise(region, page, MADV_POPULATE_READ) == 0) {
        pays = MappedInLargePage(region);
    }
#endif
    munmap(region, size);
    return pays;
}

void UnmapBytes(MappedBytes& mapped) noexcept {
    if (mapped.mapping != nullptr) munmap(mapped.mapping, mapped.mappingSize);
    mapped.bytes = nullptr;
    mapped.mapping = nullptr;
    mapped.mappingSize = 0;
}

// A fault in a mapping is the scan's to catch (SIGBUS): no byte is lost here.
bool MappedBytesLost(const MappedBytes&) { return false; }

}  // namespace orvant
