// The command words: how the arguments become the words the program reads.
#include <gtest/gtest.h>

#include <vector>

#include "front/command_words.h"

namespace orvant {
namespace {

using Words = std::vector<std::string>;

struct ArgumentsCase {
    Words arguments;
    Words words;  // as read and shown: a to z upper-cased
};

TEST(CommandWords, EachArgumentIsOneWordInItsSlot) {
    // Spaces at either end of an argument go, inner spaces and tabs stay. Blank arguments before
    // the first real word take no slot, but later ones hold theirs as "", so "x.wad", "", "e1m1"
    // still has E1M1 third. A carriage return or zero byte ends the whole list, not just its
    // argument: map01 is lost after "x.wad\re1m1".
    const std::vector<ArgumentsCase> cases = {
        {{}, {}},
        {{"x.wad"}, {"X.WAD"}},
        {{"x.wad", "e1m4", "map05"}, {"X.WAD", "E1M4", "MAP05"}},
        {{"My Wads/x.wad", "e1m1", "map01"}, {"MY WADS/X.WAD", "E1M1", "MAP01"}},
        {{"x.wad e1m1"}, {"X.WAD E1M1"}},
        {{"a  b"}, {"A  B"}},
        {{"   x.wad  ", " e1m1", "map01 "}, {"X.WAD", "E1M1", "MAP01"}},
        {{"", "  ", "x.wad"}, {"X.WAD"}},
        {{""}, {}},
        {{"   "}, {}},
        {{"", "   "}, {}},
        {{"x.wad", "", "e1m1"}, {"X.WAD", "", "E1M1"}},
        {{"x.wad", "e1m1", "  ", "map01"}, {"X.WAD", "E1M1", "", "MAP01"}},
        {{"x.wad", "e1m1", ""}, {"X.WAD", "E1M1", ""}},
        {{"\tx.wad"}, {"\tX.WAD"}},
        {{"x.wad", "e1m1\tmap01"}, {"X.WAD", "E1M1\tMAP01"}},
        {{"a,b", "\xe9z9"}, {"A,B", "\xe9Z9"}},
        {{"`az{|}~\x7f"}, {"`AZ{|}~\x7f"}},
        {{"x.wad\re1m1", "map01"}, {"X.WAD"}},
        {{"x.wad", "e1m1 \r", "map01"}, {"X.WAD", "E1M1"}},
        {{"x.wad", "\re1m1"}, {"X.WAD", ""}},
        {{" \r ", "x.wad"}, {}},
        {{std::string("x.wad\0e1m1", 10), "map01"}, {"X.WAD"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
    };
    for (const auto& c : cases) {
        std::string trace;
        // Brackets keep blank arguments and outer spaces visible in a failure message.
        for (const std::string& a : c.arguments) trace += "[" + a + "]";
        SCOPED_TRACE(trace);
        EXPECT_EQ(ReadCommandWords(c.arguments).words, c.words);
    }
}

// Widens char by char, which is right for ASCII only.
std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The PWAD is opened by the word of the system's own text: it must fall in
// the same slot as the bytes read and shown, with the letter case as typed
// and every other code unit (a lone surrogate, say) as it came.
TEST(CommandWords, SystemTextGivesTheSameWordsWithTheirCaseKept) {
    const std::vector<Words> cases = {
        {"  My Wads/x.wad ", "e1m1"}, {"", " ", "Maps/x.wad", "", "e1m1"}, {"x.wad\rE1M1"},
        {" \t", "x"}, {"   "}, {},
    };
    for (const Words& arguments : cases) {
        std::vector<std::wstring> wide;
        for (const std::string& a : arguments) wide.push_back(Widened(a));
        // Expected words come from the byte overload, so this loop proves only that the two agree;
        // the literal checks after it pin the actual text.
        std::vector<std::wstring> expected;
        for (const std::string& w : ArgumentWords(arguments)) expected.push_back(Widened(w));
        EXPECT_EQ(ArgumentWords(wide), expected);
    }
    EXPECT_EQ(ArgumentWords(Words{" Maps/Level.wad "}), Words{"Maps/Level.wad"});
    const std::wstring loneSurrogate = L"x" + std::wstring(1, static_cast<wchar_t>(0xD800)) + L".wad";
    EXPECT_EQ(ArgumentWords(std::vector<std::wstring>{L" " + loneSurrogate, L"e1m1"}),
              (std::vector<std::wstring>{loneSurrogate, L"e1m1"}));
}

// The argument the PWAD is opened by: the one that gives name.wad, blanks
// at its ends kept, cut only where the words end.
TEST(CommandWords, NameArgumentAsItCame) {
    const struct {
        Words arguments;
        std::string name;
    } cases[] = {
        {{"  My Wads/x.wad ", "e1m1"}, "  My Wads/x.wad "},
        {{"", " ", " x.wad", "e1m1"}, " x.wad"},
        {{"x.wad\rE1M1"}, "x.wad"},
        {{" x.wad \r"}, " x.wad "},
        {{" \r", "x.wad"}, ""},
        {{" \t"}, " \t"},
        {{"   "}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameArgument(c.arguments), c.name) << c.name;
        std::vector<std::wstring> wide;
        for (const std::string& a : c.arguments) wide.push_back(Widened(a));
        EXPECT_EQ(NameArgument(wide), Widened(c.name)) << c.name;
    }
}

TEST(CommandWords, SlotsBeyondTheWordsAreEmpty) {
    const CommandWords words = ReadCommandWords({"x.wad"});
    EXPECT_EQ(WordAt(words, NameWadSlot), "X.WAD");
    EXPECT_EQ(WordAt(words, OldMapSlot), "");
    EXPECT_EQ(WordAt(words, NewMapSlot), "");
}

}  // namespace
}  // namespace orvant
