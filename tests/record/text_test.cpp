/*
 * Checks that trimSpaces drops only leading and trailing spaces, keeping tabs and inner spaces.
 */
#include "record/text.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

TEST(Text, TrimsOnlySpaces) {
    EXPECT_EQ(trimSpaces("  a b  "), "a b");
    EXPECT_EQ(trimSpaces("\ta\t "), "\ta\t");
    EXPECT_EQ(trimSpaces("    "), "");
}

} // namespace
} // namespace adif2trovak
