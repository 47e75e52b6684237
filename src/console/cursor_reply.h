// The terminal's answer to the cursor query (ESC [ 6 n): ESC [ row ; column
// R, found among the keys typed around it.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvant {

struct CursorReply {
    bool found = false;
    int row = 0;
    int column = 0;
    std::size_t start = 0;  // where the reply's ESC stands in the bytes
    std::size_t size = 0;   // its bytes, to the R
};

// The first ESC [ row ; column R in bytes, each number of one to five
// digits; not found when none is whole there yet.
CursorReply ParseCursorReply(std::string_view bytes);

}  // namespace orvant
