// SystemMessage on POSIX systems: strerror's words. The program sets no
// locale for messages, so they are the C library's own.
#include "base/system_message.h"

#include <cstring>

namespace orvant {

std::string SystemMessage(SystemError error) { return std::strerror(static_cast<int>(error)); }

}  // namespace orvant
