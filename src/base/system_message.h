// The system's words for an error code, which every layer's causes quote;
// one file per system defines it.
#pragma once

#include <string>

namespace orvant {

// The system's own error code, as errno or GetLastError gives it; 0 for none.
using SystemError = unsigned long;

// The system's words for an error code (strerror; FormatMessageW, in UTF-8),
// on one line.
std::string SystemMessage(SystemError error);

}  // namespace orvant
