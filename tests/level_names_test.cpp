// The level names' tables.
#include <gtest/gtest.h>

#include "pwad/level_names.h"
#include "test_support.h"

namespace orvant {
namespace {

TEST(LevelNames, AcceptsExactlyTheSixtyEightLevels) {
    for (const char* name : {"E1M1", "E4M9", "E2M5", "MAP01", "MAP32", "MAP10"}) {
        EXPECT_TRUE(IsValidLevelName(name)) << name;
    }
    for (const char* name : {"", "MAP1", "MAP00", "MAP33", "E0M1", "E5M1", "E1M0", "E1M10",
                             "E1M1X", "e1m1", "map01", " E1M1", "E1M1 ", "MAP01\t"}) {
        EXPECT_FALSE(IsValidLevelName(name)) << name;
    }
    // The samples above can't show that nothing else passes, so this sweep counts acceptances: 4 *
    // 9 = 36 ExMy names plus MAP01 to MAP32 make 68, which leaves no room for MAP00 or MAP33 to
    // MAP99.
    int count = 0;
    for (int episode = 1; episode <= 4; ++episode) {
        for (int mission = 1; mission <= 9; ++mission) {
            // The array has no terminating zero, so the view below must take its length from
            // sizeof, here 4.
            const char name[] = {'E', static_cast<char>('0' + episode), 'M',
                                 static_cast<char>('0' + mission)};
            count += IsValidLevelName(std::string_view(name, sizeof name));
        }
    }
    for (int map = 0; map <= 99; ++map) {
        // Dividing by 10 and taking the remainder keeps the leading zero: 7 gives MAP07.
        const char name[] = {'M', 'A', 'P', static_cast<char>('0' + map / 10),
                             static_cast<char>('0' + map % 10)};
        count += IsValidLevelName(std::string_view(name, sizeof name));
    }
    EXPECT_EQ(count, 68);
}

TEST(LevelNames, CheckNamesTheFirstInvalidWordOnly) {
    struct Case {
        const char* oldmap;
        const char* newmap;
        bool ok;
        std::string output;
    };
    // Equal names pass, and where both are invalid, as with E5M1 and MAP99, only oldmap is
    // reported.
    const Case cases[] = {
        {"E1M1", "MAP01", true, ""},
        {"E1M1", "E1M1", true, ""},
        {"E1M1", "", false, "Error: Invalid DOOM / DOOM 2 level \"\"\r\n"},
        {"E5M1", "MAP99", false, "Error: Invalid DOOM / DOOM 2 level \"E5M1\"\r\n"},
        {"MAP07", "MAP33", false, "Error: Invalid DOOM / DOOM 2 level \"MAP33\"\r\n"},
    };
    for (const Case& c : cases) {
        // A new console for each case keeps an earlier case's error out of the output compared.
        Console console = testing::TestConsole(false);
        EXPECT_EQ(CheckLevelNames(console, c.oldmap, c.newmap), c.ok) << c.oldmap;
        EXPECT_EQ(console.output, c.output);
    }
}

}  // namespace
}  // namespace orvant
