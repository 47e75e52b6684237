// SystemMessage on Windows: FormatMessageW's words, in UTF-8 and on one
// line.
#include "base/system_message.h"

#include <windows.h>

#include <algorithm>

namespace orvant {

std::string SystemMessage(SystemError error) {
    wchar_t* text = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text),
                                      0, nullptr);
    std::string message;
    if (size > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(std::max(bytes, 0)));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), message.data(), bytes, nullptr, nullptr);
    }
    LocalFree(text);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\r' || message.back() == '\n')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace orvant
