// How the open PWAD is held on a POSIX system, a file descriptor, and how a
// file is named: by the bytes of the argument that names it.
#pragma once

#include <string>

namespace orvant {

using FileHandle = int;
inline constexpr FileHandle NoFileHandle = -1;

// Text as the system hands it over in the arguments and takes it back in a
// path: bytes.
using SystemText = std::string;

}  // namespace orvant
