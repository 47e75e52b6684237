// Finds the terminal's cursor reply among the bytes its keys came in.
#include "console/cursor_reply.h"

namespace orvant {

CursorReply ParseCursorReply(std::string_view bytes) {
    for (std::size_t start = bytes.find("\x1b["); start != std::string_view::npos;
         start = bytes.find("\x1b[", start + 1)) {
        std::size_t at = start + 2;
        int numbers[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const std::size_t first = at;
            while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - first < 5) {
                numbers[i] = numbers[i] * 10 + (bytes[at++] - '0');
            }
            const char expected = i == 0 ? ';' : 'R';
            if (at == first || at >= bytes.size() || bytes[at] != expected) break;
            if (i == 1) return {true, numbers[0], numbers[1], start, at + 1 - start};
            ++at;
        }
    }
    return {};
}

}  // namespace orvant
