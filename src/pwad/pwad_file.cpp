// What opening, reading and writing a PWAD is on every system: the order
// of the open modes, the read and write loops, the write that is whole or
// not at all. The system's own calls are in posix_pwad_file.cpp or
// windows_pwad_file.cpp (system_pwad_file.h lists them).
#include "pwad/pwad_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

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

[[noreturn]] void FailToOpen(const SystemText& path, SystemError error) {
    FailToTrap(CauseOf("cannot open " + QuotedPath(path), error));
}

// Every byte at offset, retrying short writes.
SystemError WriteBytes(const PwadFile& pwad, std::int64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const Transfer written = WriteSome(pwad.handle, offset + static_cast<std::int64_t>(done),
                                           bytes.data() + done, bytes.size() - done);
        if (written.error != 0) return written.error;
        done += written.bytes;
    }
    return 0;
}

}  // namespace

// The probe for reading comes first, so that a file that is missing or of
// the wrong kind fails alike whatever access is asked.
void OpenPwadFile(PwadFile& pwad, const SystemText& path, bool forWriting) {
    const OpenAttempt probe = OpenExistingFile(path, true, false);
    if (probe.handle == NoFileHandle) FailToOpen(path, probe.error);
    CloseFile(probe.handle);
    SystemError refusal = 0;
    SystemError error = 0;
    for (const AccessMode& mode : AccessModes) {
        if (mode.writable && !forWriting) continue;
        const OpenAttempt attempt = OpenExistingFile(path, mode.readable, mode.writable);
        if (attempt.handle != NoFileHandle) {
            pwad = PwadFile{attempt.handle, mode.readable, mode.writable, path, refusal};
            return;
        }
        error = attempt.error;
        if (!IsAccessRefusal(error)) break;
        if (refusal == 0) refusal = error;
    }
    FailToOpen(path, error);
}

std::string Quoted(const PwadFile& pwad) { return QuotedPath(pwad.path); }

void ClosePwad(PwadFile& pwad) {
    if (pwad.handle != NoFileHandle) CloseFile(pwad.handle);
    pwad = PwadFile{};
}

void ReadInto(const PwadFile& pwad, std::int64_t offset, char* bytes, std::size_t count) {
    if (!pwad.readable) FailToTrap(CauseOf("cannot read " + Quoted(pwad), pwad.refusal));
    if (offset < 0) FailToTrap("cannot read " + Quoted(pwad) + " before its first byte");
    std::size_t done = 0;
    while (done < count) {
        const Transfer read = ReadSome(pwad.handle, offset + static_cast<std::int64_t>(done), bytes + done, count - done);
        if (read.error != 0) FailToTrap(CauseOf("cannot read " + Quoted(pwad), read.error));
        if (read.bytes == 0) break;  // the end of the file
        done += read.bytes;
    }
    std::memset(bytes + done, 0, count - done);
}

bool OpenPwad(Console& console, PwadFile& pwad, const SystemText& typedName,
              std::string_view nameWad, bool forWriting) {
    OpenPwadFile(pwad, ResolvePwadPath(typedName), forWriting);
    if (ReadAt(pwad, 0, PwadSignature.size()) == PwadSignature) return true;
    PrintLine(console, LineNamingPwad("Error: File \"", nameWad, "\" is not a PWAD"));
    return false;
}

std::string ReadAt(const PwadFile& pwad, std::int64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    ReadInto(pwad, offset, bytes.data(), count);
    return bytes;
}

namespace {

// After a failed write: the old bytes where they were, the file cut back to
// its old length, and both synced, as far as the system still allows.
void PutBack(const PwadFile& pwad, std::int64_t offset, std::string_view old, std::int64_t length, bool grew) {
    WriteBytes(pwad, offset, old);
    if (grew) SetFileLength(pwad, length);
    SyncFile(pwad);
}

}  // namespace

void WriteAt(const PwadFile& pwad, std::int64_t offset, std::string_view bytes) {
    if (!pwad.writable) FailToTrap(CauseOf("cannot write " + Quoted(pwad), pwad.refusal));
    if (offset < 0 || !pwad.readable) FailToTrap(CauseOf("cannot read " + Quoted(pwad), pwad.refusal));
    const std::int64_t length = Length(pwad);
    const auto inside = static_cast<std::size_t>(
        std::clamp<std::int64_t>(length - offset, 0, static_cast<std::int64_t>(bytes.size())));
    const std::string old = ReadAt(pwad, offset, inside);
    const bool grows = inside < bytes.size();
    SystemError error = grows ? WriteBytes(pwad, offset + static_cast<std::int64_t>(inside), bytes.substr(inside)) : 0;
    if (error == 0) error = WriteBytes(pwad, offset, bytes.substr(0, inside));
    if (error == 0) error = SyncFile(pwad);
    if (error == 0) return;
    PutBack(pwad, offset, old, length, grows);
    FailToTrap(CauseOf("cannot write " + Quoted(pwad), error));
}

PwadLock::PwadLock(const PwadFile& locked) : pwad(locked) { LockWholeFile(pwad); }

PwadLock::~PwadLock() { UnlockWholeFile(pwad); }

}  // namespace orvant
