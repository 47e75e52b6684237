// SystemMessage on DOS: the words of DOS's error codes (int 21h's, and the
// extended ones of AH=59h that a call can give), as DOS's own messages say
// them; any other code by its number.
#include "base/system_message.h"

#include "base/dos_calls.h"

#include <iterator>

namespace orvant {
namespace {

struct ErrorWords {
    SystemError code;
    const char* words;
};

constexpr ErrorWords DosErrors[] = {
    {0x01, "Invalid function"},
    {0x02, "File not found"},
    {0x03, "Path not found"},
    {0x04, "Too many open files"},
    {0x05, "Access denied"},
    {0x06, "Invalid handle"},
    {0x08, "Insufficient memory"},
    {0x0C, "Invalid access code"},
    {0x0F, "Invalid drive"},
    {0x13, "Write protect error"},
    {0x15, "Drive not ready"},
    {0x17, "Data error (CRC)"},
    {0x19, "Seek error"},
    {0x1D, "Write fault"},
    {0x1E, "Read fault"},
    {0x1F, "General failure"},
    {0x20, "Sharing violation"},
    {0x21, "Lock violation"},
    {0x27, "Insufficient disk space"},
    {FileTooLong, "File longer than 2047 MiB, more than this program reads"},
};

}  // namespace

std::string SystemMessage(SystemError error) {
    for (const ErrorWords& known : DosErrors) {
        if (known.code == error) return known.words;
    }
    std::string number;
    for (SystemError rest = error; number.empty() || rest != 0; rest /= 10) {
        number.insert(number.begin(), static_cast<char>('0' + rest % 10));
    }
    return "DOS error " + number;
}

}  // namespace orvant
