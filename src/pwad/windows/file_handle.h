// How the open PWAD is held on Windows: a HANDLE, which is a void*. An open
// that fails gives INVALID_HANDLE_VALUE, which never gets stored here.
#pragma once

namespace orvant {

using FileHandle = void*;
inline constexpr FileHandle NoFileHandle = nullptr;

}  // namespace orvant
