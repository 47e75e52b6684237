// How the open PWAD is held on a POSIX system: a file descriptor.
#pragma once

namespace orvant {

using FileHandle = int;
inline constexpr FileHandle NoFileHandle = -1;

}  // namespace orvant
