// The terminal's answer to the cursor query, found among the keys typed
// around it, and what is not an answer.
#include <gtest/gtest.h>

#include <string>

#include "console/cursor_reply.h"

namespace orvant {
namespace {

TEST(CursorReply, FindsTheFirstWholeReplyAmongTheKeys) {
    const struct {
        std::string bytes;
        bool found;
        int row;
        int column;
        std::size_t start;
        std::size_t size;
    } cases[] = {
        {"\x1b[24;1R", true, 24, 1, 0, 7},
        {"\x1b[1;80R", true, 1, 80, 0, 7},
        {"y\x1b[3;7Rn", true, 3, 7, 1, 6},
        {"\x1b[A\x1b[5;9R", true, 5, 9, 3, 6},        // an arrow key typed ahead
        {"\x1b[2;3R\x1b[4;5R", true, 2, 3, 0, 6},      // the first of two
        {"\x1b[\x1b[12;34R", true, 12, 34, 2, 8},      // a cut sequence before it
        {"\x1b[99999;99999R", true, 99999, 99999, 0, 14},
        {"\x1b[123456;1R", false, 0, 0, 0, 0},         // six digits: not a reply
        {"\x1b[1;123456R", false, 0, 0, 0, 0},
        {"\x1b[24;1", false, 0, 0, 0, 0},              // not whole yet
        {"\x1b[24;", false, 0, 0, 0, 0},
        {"\x1b[24", false, 0, 0, 0, 0},
        {"\x1b[", false, 0, 0, 0, 0},
        {"\x1b[;1R", false, 0, 0, 0, 0},
        {"\x1b[1;R", false, 0, 0, 0, 0},
        {"\x1b[1:1R", false, 0, 0, 0, 0},
        {"\x1b[1;1~", false, 0, 0, 0, 0},
        {"[1;1R", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const CursorReply reply = ParseCursorReply(c.bytes);
        EXPECT_EQ(reply.found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(reply.row, c.row);
        EXPECT_EQ(reply.column, c.column);
        EXPECT_EQ(reply.start, c.start);
        EXPECT_EQ(reply.size, c.size);
    }
}

}  // namespace
}  // namespace orvant
