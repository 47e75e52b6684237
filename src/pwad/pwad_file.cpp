// What opening and reading a PWAD is the same for on every system; the system's
// own part is in posix_pwad_file.cpp or windows_pwad_file.cpp.
#include "pwad/pwad_file.h"

#include <string>

#include "console/text_console.h"

namespace orvant {

bool OpenPwad(Console& console, PwadFile& pwad, const std::string& typedName,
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

}  // namespace orvant
