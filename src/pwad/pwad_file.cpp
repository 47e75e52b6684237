// What opening and reading a PWAD is the same for on every system; the system's
// own part is in posix_pwad_file.cpp or windows_pwad_file.cpp.
#include "pwad/pwad_file.h"

#include <algorithm>
#include <string>

#include "base/trapped_failure.h"
#include "console/text_console.h"

namespace orvant {

bool OpenPwad(Console& console, PwadFile& pwad, const SystemText& typedName,
              std::string_view nameWad, bool forWriting) {
    OpenPwadFile(pwad, ResolvePwadPath(typedName), forWriting);
    if (ReadAt(pwad, 0, PwadSignature.size()) == PwadSignature) return true;
    PrintLine(console, "Error: File \"" + std::string(nameWad) + "\" is not a PWAD");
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
