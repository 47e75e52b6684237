// The Windows console's key queue, which holds keys in DOS form.
#include <gtest/gtest.h>

#include "console/console_calls.h"
#include "test_support.h"

namespace orvant {
namespace {

TEST(WindowsConsole, KeysTypedAheadAnswerOldestFirst) {
    Console console = testing::TestConsole(true);
    console.keyMode = KeyMode::Terminal;  // no console behind it: only what was typed ahead
    for (const ConsoleKeyEvent& event : {ConsoleKeyEvent{true, 1, 0x70, 0x3B, 0, 0},
                                         ConsoleKeyEvent{false, 1, 0x70, 0x3B, 0, 0},
                                         ConsoleKeyEvent{true, 1, 0x59, 0x15, u'y', 0},
                                         ConsoleKeyEvent{true, 1, 0x1B, 0x01, u'\x1b', 0},
                                         ConsoleKeyEvent{true, 1, 0x26, 0x48, 0, 0x0100}, CtrlCKeyEvent()}) {
        console.typedAhead += DosKeysForEvent(event);
    }
    for (const std::string& key : {testing::Bytes({0, 59}), std::string("y"), std::string("\x1b"),
                                   testing::Bytes({0, 72}), std::string("\x03"), std::string()}) {
        EXPECT_EQ(PollKey(console).bytes, key);
    }
}

}  // namespace
}  // namespace orvant
