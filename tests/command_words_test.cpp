#include <gtest/gtest.h>

#include <vector>

#include "front/command_words.h"

namespace orvant {
namespace {

struct SplitCase {
    std::string_view commandLine;
    std::string text;
    std::vector<std::string> words;
};

TEST(CommandWords, CleansAndSplitsTheCommandLine) {
    const std::vector<SplitCase> cases = {
        {"   x.wad", "X.WAD", {"X.WAD"}},
        {"x.wad e1m4 map05", "X.WAD E1M4 MAP05", {"X.WAD", "E1M4", "MAP05"}},
        {"X.WAD  E1M1", "X.WAD  E1M1", {"X.WAD", "", "E1M1"}},
        {"X.WAD E1M1  MAP01", "X.WAD E1M1  MAP01", {"X.WAD", "E1M1", "", "MAP01"}},
        {"X.WAD E1M1 ", "X.WAD E1M1 ", {"X.WAD", "E1M1", ""}},
        {"\tx.wad", "\tX.WAD", {"\tX.WAD"}},
        {"X.WAD E1M1\tMAP01", "X.WAD E1M1\tMAP01", {"X.WAD", "E1M1\tMAP01"}},
        {"a,b \xe9z9", "A,B \xe9Z9", {"A,B", "\xe9Z9"}},
        {"x.wad\re1m1", "X.WAD", {"X.WAD"}},
        {std::string_view("x.wad\0e1m1", 10), "X.WAD", {"X.WAD"}},
        {"1 2 3 4 5 6 7 8 9 10 11", "1 2 3 4 5 6 7 8 9 10 11",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine));
        const std::string text = ReadCommandText(c.commandLine);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(SplitCommandWords(text).words, c.words);
    }
}

TEST(CommandWords, EmptyOrBlankCommandLineGivesEmptyText) {
    EXPECT_EQ(ReadCommandText(""), "");
    EXPECT_EQ(ReadCommandText("    "), "");
}

TEST(CommandWords, SlotsBeyondTheWordsAreEmpty) {
    const CommandWords words = SplitCommandWords("X.WAD");
    EXPECT_EQ(WordAt(words, NameWadSlot), "X.WAD");
    EXPECT_EQ(WordAt(words, OldMapSlot), "");
    EXPECT_EQ(WordAt(words, NewMapSlot), "");
}

TEST(CommandWords, TypedCaseIsKeptForTheFileName) {
    EXPECT_EQ(CleanCommandLine("  Maps/x.wad e1m1"), "Maps/x.wad e1m1");
}

TEST(CommandWords, ArgumentsJoinWithOneBlank) {
    EXPECT_EQ(JoinArguments({}), "");
    EXPECT_EQ(JoinArguments({"x.wad", "e1m1", "map01"}), "x.wad e1m1 map01");
    EXPECT_EQ(SplitCommandWords(ReadCommandText(JoinArguments({"x.wad  e1m1"}))).words,
              (std::vector<std::string>{"X.WAD", "", "E1M1"}));
}

}  // namespace
}  // namespace orvant
