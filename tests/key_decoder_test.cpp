// The two forms of the keys typed ahead: a terminal's bytes and sequences,
// and the DOS keys the Windows console's key events give.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "test_support.h"

namespace orvant {
namespace {

TEST(KeyDecoder, TurnsTerminalBytesIntoDosKeys) {
    // Function and cursor keys become a zero byte and a code, whichever sequence the terminal
    // sends, and modifiers such as ";5" are dropped. An unknown sequence gives no key but is
    // consumed whole, so "\x1b[99~x" leaves just the x. Esc before another sequence counts as Esc
    // alone and takes one byte. Literals such as "\x1b" "a" are split because a hex escape would
    // swallow the a.
    const struct {
        std::string bytes;
        std::string key;
        std::size_t consumed;
    } cases[] = {
        {"y", "y", 1}, {"\r", "\r", 1}, {"\x7f", "\b", 1}, {"\b", "\b", 1}, {"\t", "\t", 1},
        {"\x03", "\x03", 1}, {"\x1a", "\x1a", 1}, {"\xe9", "\xe9", 1}, {"yn", "y", 1},
        {"\x1bOP", testing::Bytes({0, 59}), 3}, {"\x1b[11~", testing::Bytes({0, 59}), 5},
        {"\x1b[[A", testing::Bytes({0, 59}), 4}, {"\x1b[21~", testing::Bytes({0, 68}), 5},
        {"\x1b[23~", testing::Bytes({0, 133}), 5}, {"\x1b[24~", testing::Bytes({0, 134}), 5},
        {"\x1b[A", testing::Bytes({0, 72}), 3}, {"\x1bOA", testing::Bytes({0, 72}), 3},
        {"\x1b[1;5A", testing::Bytes({0, 72}), 6}, {"\x1b[D", testing::Bytes({0, 75}), 3},
        {"\x1b[H", testing::Bytes({0, 71}), 3}, {"\x1b[4~", testing::Bytes({0, 79}), 4},
        {"\x1b[5~", testing::Bytes({0, 73}), 4}, {"\x1b[6~", testing::Bytes({0, 81}), 4},
        {"\x1b[2~", testing::Bytes({0, 82}), 4}, {"\x1b[3~", testing::Bytes({0, 83}), 4},
        {"\x1b[15;2~", testing::Bytes({0, 63}), 7},
        {"\x1b" "a", testing::Bytes({0, 30}), 2}, {"\x1b" "A", testing::Bytes({0, 30}), 2},
        {"\x1b" "m", testing::Bytes({0, 50}), 2}, {"\x1b" "1", testing::Bytes({0, 120}), 2},
        {"\x1b" "0", testing::Bytes({0, 129}), 2}, {"\x1b\x1b[A", "\x1b", 1},
        {"\x1b[99~x", "", 5}, {"\x1b[M", "", 3}, {"\x1b!", "", 2},
    };
    for (const auto& c : cases) {
        const DecodedKey decoded = DecodeTerminalKey(c.bytes, true);
        EXPECT_FALSE(decoded.needsMore) << c.bytes;
        EXPECT_EQ(decoded.key, c.key) << c.bytes;
        EXPECT_EQ(decoded.consumed, c.consumed) << c.bytes;
    }
}

TEST(KeyDecoder, WaitsToTellALoneEscFromASequence) {
    // Each start could still grow into a longer sequence, so while more bytes may come no key is
    // decided.
    for (const std::string_view start : {"\x1b", "\x1b[", "\x1b[1", "\x1b[15;", "\x1bO", "\x1b[["}) {
        EXPECT_TRUE(DecodeTerminalKey(start, true).needsMore) << start;
    }
    // With false nothing more is awaited, and the bytes at hand must decide.
    EXPECT_EQ(DecodeTerminalKey("\x1b", false).key, "\x1b");
    EXPECT_EQ(DecodeTerminalKey("\x1bO", false).key, testing::Bytes({0, 24})) << "Alt+O";
    // The cut sequence is consumed whole, so that "[" and "1" are not taken for typed keys.
    const DecodedKey cut = DecodeTerminalKey("\x1b[1", false);
    EXPECT_EQ(cut.key, "");
    EXPECT_EQ(cut.consumed, 3u);
}

TEST(KeyDecoder, DosKeysComeOffOneAtATime) {
    // A leading zero byte takes the byte after it along; any other byte is a key by itself, so
    // "\x1b[A" gives only Esc here. A zero with nothing after it comes off alone.
    const struct {
        std::string pending;
        std::string key;
    } cases[] = {
        {"y", "y"}, {"yn", "y"}, {"\x1b[A", "\x1b"}, {"\x03", "\x03"}, {"\xe9", "\xe9"},
        {testing::Bytes({0, 59}), testing::Bytes({0, 59})}, {testing::Bytes({0, 72, 'y'}), testing::Bytes({0, 72})},
        {testing::Bytes({0, 0}), testing::Bytes({0, 0})}, {testing::Bytes({0}), testing::Bytes({0})},
    };
    for (const auto& c : cases) {
        const DecodedKey decoded = DecodeDosKey(c.pending);
        EXPECT_EQ(decoded.key, c.key) << c.pending.size();
        // DOS keys pass through unchanged, so the bytes consumed equal the key's length.
        EXPECT_EQ(decoded.consumed, c.key.size()) << c.pending.size();
        EXPECT_FALSE(decoded.needsMore) << "a DOS key is whole as it arrives";
    }
}

}  // namespace
}  // namespace orvant
