#include <gtest/gtest.h>
#include "front/command_words.h"
TEST(X, Y) {}
