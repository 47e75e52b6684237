// How the open PWAD is held on Windows, a HANDLE (a void*), and how a file is
// named: by the UTF-16 of the argument that names it, as the system gave it,
// so that a name that is not valid UTF-16 still names exactly its file. An
// open that fails gives INVALID_HANDLE_VALUE, which never gets stored here.
#pragma once

#include <string>

namespace orvant {

using FileHandle = void*;
inline constexpr FileHandle NoFileHandle = nullptr;

// Text as the system hands it over in the arguments and takes it back in a
// path: UTF-16.
using SystemText = std::wstring;

}  // namespace orvant
