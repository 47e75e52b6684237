// What opening, reading and writing a PWAD is on every system: the order
// of the open modes, the read and write loops, the write that is whole or
// not at all. The system's own calls are in posix_pwad_file.cpp or
// windows_pwad_file.cpp (system_pwad_file.h lists them).
#include "pwad/pwad_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "base/trapped_failure.h"
#include "console/text_console.h"
#include "pwad/system_pwad_file.h"

namespace orvant {
namespace {

struct AccessMode {
    bool readable;
    bool writable;
};

// Tried in order; the first one granted is kept.
constexpr std::array<AccessMode, 3> AccessModes = {{
    {true, true},
    {false, true},
    {true, false},
}};

std::string CannotOpen(const SystemText& path, SystemError error) {
    return CauseOf("cannot open " + QuotedPath(path), error);
}

// Every byte at offset, retrying short writes.
[[nodiscard]] SystemError WriteBytes(const PwadFile& pwad, FileOffset offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const Transfer written = WriteSome(pwad.handle, offset + static_cast<FileOffset>(done),
                                           bytes.data() + done, bytes.size() - done);
        if (written.error != 0) return written.error;
        done += written.bytes;
    }
    return 0;
}

}  // namespace

// The probe for reading comes first, so that a file that is missing or of
// the wrong kind fails alike whatever access is asked.
std::string TryOpenPwadFile(PwadFile& pwad, const SystemText& path, bool forWriting) {
    OpenAttempt probe = OpenExistingFile(path, true, false);
    if (!probe.wrongKind.empty()) return std::move(probe.wrongKind);
    if (probe.handle == NoFileHandle) return CannotOpen(path, probe.error);
    CloseFile(probe.handle);
    SystemError refusal = 0;
    SystemError error = 0;
    for (const AccessMode& mode : AccessModes) {
        if (mode.writable && !forWriting) continue;
        OpenAttempt attempt = OpenExistingFile(path, mode.readable, mode.writable);
        if (!attempt.wrongKind.empty()) return std::move(attempt.wrongKind);
        if (attempt.handle != NoFileHandle) {
            ClosePwad(pwad);
            pwad.handle = attempt.handle;
            pwad.readable = mode.readable;
            pwad.writable = mode.writable;
            pwad.path = path;
            pwad.refusal = refusal;
            return {};
        }
        error = attempt.error;
        if (!IsAccessRefusal(error)) break;
        if (refusal == 0) refusal = error;
    }
    return CannotOpen(path, error);
}

void OpenPwadFile(PwadFile& pwad, const SystemText& path, bool forWriting) {
    std::string failure = TryOpenPwadFile(pwad, path, forWriting);
    if (!failure.empty()) FailToTrap(std::move(failure));
}

SystemText ResolvePwadPath(const SystemText& typedName) {
    ResolvedPath resolved = TryResolvePwadPath(typedName);
    if (!resolved.failure.empty()) FailToTrap(std::move(resolved.failure));
    return std::move(resolved.path);
}

std::string Quoted(const PwadFile& pwad) { return QuotedPath(pwad.path); }

PwadFile::PwadFile(PwadFile&& other) noexcept
    : handle(std::exchange(other.handle, NoFileHandle)), readable(other.readable), writable(other.writable),
      path(std::move(other.path)), refusal(other.refusal) {}

PwadFile& PwadFile::operator=(PwadFile&& other) noexcept {
    if (this == &other) return *this;
    if (handle != NoFileHandle) CloseFile(handle);
    handle = std::exchange(other.handle, NoFileHandle);
    readable = other.readable;
    writable = other.writable;
    path = std::move(other.path);
    refusal = other.refusal;
    return *this;
}

PwadFile::~PwadFile() {
    if (handle != NoFileHandle) CloseFile(handle);
}

void ClosePwad(PwadFile& pwad) { pwad = PwadFile{}; }

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), mapping(std::exchange(other.mapping, nullptr)),
      mappingSize(std::exchange(other.mappingSize, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
    if (this == &other) return *this;
    UnmapBytes(*this);
    bytes = std::exchange(other.bytes, nullptr);
    mapping = std::exchange(other.mapping, nullptr);
    mappingSize = std::exchange(other.mappingSize, 0);
    return *this;
}

std::string TryReadInto(const PwadFile& pwad, FileOffset offset, char* bytes, std::size_t count) {
    if (!pwad.readable) return CauseOf("cannot read " + Quoted(pwad), pwad.refusal);
    if (offset < 0) return "cannot read " + Quoted(pwad) + " before its first byte";
    std::size_t done = 0;
    while (done < count) {
        const Transfer read = ReadSome(pwad.handle, offset + static_cast<FileOffset>(done), bytes + done, count - done);
        if (read.error != 0) return CauseOf("cannot read " + Quoted(pwad), read.error);
        if (read.bytes == 0) break;  // the end of the file
        done += read.bytes;
    }
    std::memset(bytes + done, 0, count - done);
    return {};
}

void ReadInto(const PwadFile& pwad, FileOffset offset, char* bytes, std::size_t count) {
    std::string failure = TryReadInto(pwad, offset, bytes, count);
    if (!failure.empty()) FailToTrap(std::move(failure));
}

BytesRead TryReadAt(const PwadFile& pwad, FileOffset offset, std::size_t count) {
    BytesRead read{std::string(count, '\0'), {}};
    read.failure = TryReadInto(pwad, offset, read.bytes.data(), count);
    return read;
}

LengthRead TryLength(const PwadFile& pwad) {
    const LengthQuery query = QueryLength(pwad.handle);
    if (query.error != 0) return {0, CauseOf("cannot read " + Quoted(pwad), query.error)};
    return {query.length, {}};
}

FileOffset Length(const PwadFile& pwad) {
    LengthRead read = TryLength(pwad);
    if (!read.failure.empty()) FailToTrap(std::move(read.failure));
    return read.length;
}

bool OpenPwad(Console& console, PwadFile& pwad, const SystemText& typedName,
              std::string_view nameWad, bool forWriting) {
    OpenPwadFile(pwad, ResolvePwadPath(typedName), forWriting);
    if (ReadAt(pwad, 0, PwadSignature.size()) == PwadSignature) return true;
    PrintLine(console, LineNamingPwad("Error: File \"", nameWad, "\" is not a PWAD"));
    return false;
}

FileAccess ChooseFileAccess(const PwadFile& pwad) {
    // A length that cannot be read leaves the choice to the scan, which
    // reads it again and fails with its cause.
    const LengthRead length = TryLength(pwad);
    if (!length.failure.empty()) return {};
    if (length.length >= ProbeWorthBytes && !MappingPays(pwad, length.length)) return {false, ReadBlockBytes};
    return {};
}

std::string ReadAt(const PwadFile& pwad, FileOffset offset, std::size_t count) {
    std::string bytes(count, '\0');
    ReadInto(pwad, offset, bytes.data(), count);
    return bytes;
}

namespace {

// How many of the name's bytes lay inside the file before any write.
std::size_t InsideOldLength(const NameWrite& write, FileOffset oldLength) {
    return static_cast<std::size_t>(
        std::clamp<FileOffset>(oldLength - write.offset, 0, static_cast<FileOffset>(write.newBytes.size())));
}

// The bytes past the old end first, so that a file that cannot grow fails
// before any old byte is overwritten; then the rest, then the sync.
SystemError WriteName(const PwadFile& pwad, const NameWrite& write, FileOffset oldLength) {
    const std::size_t inside = InsideOldLength(write, oldLength);
    const std::string_view bytes = write.newBytes;
    SystemError error = 0;
    if (inside < bytes.size()) {
        error = WriteBytes(pwad, write.offset + static_cast<FileOffset>(inside), bytes.substr(inside));
    }
    if (error == 0) error = WriteBytes(pwad, write.offset, bytes.substr(0, inside));
    if (error == 0) error = SyncFile(pwad);
    return error;
}

enum class NameHolds { OldName, NewName, Neither, Unread };

struct NameReadBack {
    NameHolds holds = NameHolds::Unread;
    std::string bytes;  // as read, when read
};

// What the name's place holds now. The old name is its bytes inside the old
// length: a byte left past it, where the length could not be cut back, is
// no part of it.
NameReadBack ReadNameBack(const PwadFile& pwad, const NameWrite& write, FileOffset oldLength) {
    NameReadBack back;
    BytesRead read = TryReadAt(pwad, write.offset, write.newBytes.size());
    if (!read.failure.empty()) return back;  // told as unreadable bytes
    back.bytes = std::move(read.bytes);
    const std::size_t inside = InsideOldLength(write, oldLength);
    if (back.bytes.compare(0, inside, write.oldBytes, 0, inside) == 0) {
        back.holds = NameHolds::OldName;
    } else if (back.bytes == write.newBytes) {
        back.holds = NameHolds::NewName;
    } else {
        back.holds = NameHolds::Neither;
    }
    return back;
}

std::vector<NameReadBack> ReadNamesBack(const PwadFile& pwad, const std::vector<NameWrite>& writes,
                                        FileOffset oldLength) {
    std::vector<NameReadBack> back;
    for (const NameWrite& write : writes) back.push_back(ReadNameBack(pwad, write, oldLength));
    return back;
}

// Where the file grew, its old length again, but only when every name that
// reaches past it holds its old bytes: cut under a new name, the length
// would leave half of it.
void CutBackWhereOld(const PwadFile& pwad, const std::vector<NameWrite>& writes,
                     const std::vector<NameReadBack>& back, FileOffset oldLength) {
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const bool reachesPast = InsideOldLength(writes[i], oldLength) < writes[i].newBytes.size();
        if (reachesPast && back[i].holds != NameHolds::OldName) return;
    }
    // A length that could not be set back shows in the line on what is left,
    // which reads the length again.
    static_cast<void>(SetFileLength(pwad, oldLength));
}

// After a failed write, of the names touched (the one that failed last): the
// old bytes of each, the last first; a name that still holds neither its
// old nor its new bytes (a write cut short) gets its new ones whole; the
// old length where it may be; a sync. As far as the system allows: what it
// refuses is read back afterwards.
std::vector<NameReadBack> PutNamesBack(const PwadFile& pwad, const std::vector<NameWrite>& touched,
                                       FileOffset oldLength) {
    // Each write refused here is seen by the read-back that follows it, and
    // the line on what is left tells what each name then holds.
    for (auto write = touched.rbegin(); write != touched.rend(); ++write) {
        const std::string_view old = write->oldBytes;
        static_cast<void>(WriteBytes(pwad, write->offset, old.substr(0, InsideOldLength(*write, oldLength))));
    }
    std::vector<NameReadBack> back = ReadNamesBack(pwad, touched, oldLength);
    for (std::size_t i = 0; i < touched.size(); ++i) {
        if (back[i].holds == NameHolds::Neither) {
            static_cast<void>(WriteBytes(pwad, touched[i].offset, touched[i].newBytes));
        }
    }
    back = ReadNamesBack(pwad, touched, oldLength);
    CutBackWhereOld(pwad, touched, back, oldLength);
    // The run fails already, with the write's cause; a sync refused now
    // leaves to the system when the bytes read back reach the disk.
    static_cast<void>(SyncFile(pwad));
    return back;
}

// A name as the line shows it: its bytes up to the first zero byte.
std::string ShownName(std::string_view bytes) { return std::string(bytes.substr(0, bytes.find('\0'))); }

std::string NamedAt(const NameReadBack& back, const NameWrite& write, bool first) {
    const std::string at = (first ? " at offset " : " at ") + std::to_string(write.offset);
    switch (back.holds) {
    case NameHolds::OldName: return ShownName(write.oldBytes) + at + " unchanged";
    case NameHolds::NewName: return ShownName(write.newBytes) + at;
    case NameHolds::Neither: return ShownName(back.bytes) + at + ", part old and part new";
    case NameHolds::Unread: break;
    }
    return "unreadable bytes" + at;
}

std::string JoinedWith(const std::vector<std::string>& items, std::string_view separator) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : std::string(separator)) + item;
    return joined;
}

std::string LongerBy(FileOffset bytes) {
    return "and is " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") + " longer";
}

// The line that says what a failed write left, for the user to check the
// file by: empty when it holds every old name and its old length again.
// E.g. ""x.wad" may now hold E1M2 at offset 4093 (GL_E1M3 at 5120 unchanged)".
std::string WhatIsLeft(const PwadFile& pwad, const std::vector<NameWrite>& touched,
                       const std::vector<NameReadBack>& back, FileOffset oldLength) {
    std::vector<std::string> changed;
    std::vector<std::string> unchanged;
    for (std::size_t i = 0; i < touched.size(); ++i) {
        const bool first = changed.empty() && unchanged.empty();
        (back[i].holds == NameHolds::OldName ? unchanged : changed).push_back(NamedAt(back[i], touched[i], first));
    }
    // A length that cannot be read is told as none grown: the names read
    // back still say what the file holds.
    const LengthRead length = TryLength(pwad);
    const FileOffset grown = length.failure.empty() ? length.length - oldLength : 0;
    if (changed.empty() && grown <= 0) return {};
    std::string line = changed.empty() ? "the old length could not be set back: "
                       : changed.size() == 1 ? "the old name could not be written back: "
                                             : "the old names could not be written back: ";
    line += Quoted(pwad) + " may now hold ";
    if (changed.empty()) {
        line += JoinedWith(unchanged, ", ");
    } else {
        line += JoinedWith(changed, " and ");
        if (!unchanged.empty()) line += " (" + JoinedWith(unchanged, ", ") + ")";
    }
    if (grown > 0) line += ", " + LongerBy(grown);
    return line;
}

}  // namespace

WriteFailure TryWriteNames(const PwadLock& lock, const std::vector<NameWrite>& writes) {
    const PwadFile& pwad = lock.pwad;
    if (!pwad.writable) return {CauseOf("cannot write " + Quoted(pwad), pwad.refusal), {}};
    if (!pwad.readable) return {CauseOf("cannot read " + Quoted(pwad), pwad.refusal), {}};
    LengthRead length = TryLength(pwad);
    if (!length.failure.empty()) return {std::move(length.failure), {}};
    const FileOffset oldLength = length.length;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].offset < 0) return {"cannot write " + Quoted(pwad) + " before its first byte", {}};
        const SystemError error = WriteName(pwad, writes[i], oldLength);
        if (error == 0) continue;
        const std::vector<NameWrite> touched(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        const std::vector<NameReadBack> back = PutNamesBack(pwad, touched, oldLength);
        return {CauseOf("cannot write " + Quoted(pwad), error), WhatIsLeft(pwad, touched, back, oldLength)};
    }
    return {};
}

void WriteNames(const PwadLock& lock, const std::vector<NameWrite>& writes) {
    WriteFailure failure = TryWriteNames(lock, writes);
    if (!failure.cause.empty()) FailToTrap(std::move(failure.cause), std::move(failure.aftermath));
}

void WriteAt(const PwadLock& lock, FileOffset offset, std::string_view bytes) {
    const PwadFile& pwad = lock.pwad;
    if (!pwad.writable) FailToTrap(CauseOf("cannot write " + Quoted(pwad), pwad.refusal));
    if (offset < 0 || !pwad.readable) FailToTrap(CauseOf("cannot read " + Quoted(pwad), pwad.refusal));
    WriteNames(lock, {NameWrite{offset, ReadAt(pwad, offset, bytes.size()), std::string(bytes)}});
}

namespace {

int MsLeftUntil(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

std::string SecondsText(int milliseconds) {
    const int seconds = (milliseconds + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// The lock is another program's: said at once, where the user looks, and
// tried again until it is let go, the time is up, or a key gives up.
void WaitForLock(Console& console, const PwadFile& pwad, int waitLimitMs) {
    const bool keysGiveUp = KeysCanEndAWait(console);
    const std::size_t mark = keysGiveUp ? MarkKeysFromNow(console) : 0;
    const std::string quoted = Quoted(pwad);
    const std::string_view path = std::string_view(quoted).substr(1, quoted.size() - 2);
    TellWhileWaiting(console, LineNamingPwad("orvant: \"", path, "\" is locked by another program; waiting"));
    if (keysGiveUp) TellWhileWaiting(console, NamingLine{"        (press any key to give up)", 0, 0});
    const std::string cause = "cannot lock " + Quoted(pwad) + ": locked by another program";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitLimitMs);
    for (;;) {
        const int left = MsLeftUntil(end);
        if (left == 0) FailToTrap(cause + " for " + SecondsText(waitLimitMs));
        if (KeyTypedAfter(console, mark, std::min(LockRetryMs, left))) FailToTrap(cause + "; given up at a key");
        if (TryLockWholeFile(pwad)) return;
    }
}

}  // namespace

PwadLock::PwadLock(Console& console, const PwadFile& locked, int waitLimitMs) : pwad(locked) {
    if (!TryLockWholeFile(pwad)) WaitForLock(console, pwad, waitLimitMs);
}

PwadLock::~PwadLock() { UnlockWholeFile(pwad); }

}  // namespace orvant
