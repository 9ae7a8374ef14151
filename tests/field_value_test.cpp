#include "record/field_value.hpp"

#include <gtest/gtest.h>
#include <string>

namespace adif2trovak {
namespace {

// Every byte value, so that each length and offset meets letters, digits and bytes above 127.
std::string allBytes() {
    std::string all;
    for (int c = 0; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    return all;
}

std::string upperExpected(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return text;
}

// The value is copied in words: every length up to the room, from every offset in a word, with
// and without upper-casing, and over an older longer value.
TEST(FieldValue, CopiesEveryLengthExactly) {
    const std::string all = allBytes() + allBytes();
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length = 0; length <= FieldValue::kRoom; ++length) {
            const std::string text = all.substr(90 + start, length);
            FieldValue value(std::string(FieldValue::kRoom, 'x'));
            value.assign(text);
            EXPECT_EQ(value, text) << start << " " << length;
            value.assignUpper(text);
            EXPECT_EQ(value, upperExpected(text)) << start << " " << length;
            value.assign(text);
            value.upperInPlace();
            EXPECT_EQ(value, upperExpected(text)) << start << " " << length;
        }
    }
}

TEST(FieldValue, TakesPartOfItself) {
    FieldValue value("  abcdefghijklmnopqrstuvwxyz  ");
    value.assign(value.view().substr(2, 20));
    EXPECT_EQ(value, "abcdefghijklmnopqrst");
    value.assignUpper(value.view().substr(1, 5));
    EXPECT_EQ(value, "BCDEF");
}

TEST(FieldValue, EditsInPlace) {
    FieldValue value("AO-10");
    value.erase(2, 1);
    EXPECT_EQ(value, "AO10");
    value.erase(3, 9);
    EXPECT_EQ(value, "AO1");
    value.shorten(5);
    EXPECT_EQ(value, "AO1");
    value.shorten(2);
    EXPECT_EQ(value, "AO");

    FieldValue spaced("  14.074 ");
    spaced.trimInPlace();
    EXPECT_EQ(spaced, "14.074");
    spaced = "   ";
    spaced.trimInPlace();
    EXPECT_TRUE(spaced.empty());
}

TEST(FieldValue, RefusesTextLongerThanItsRoom) {
    FieldValue value("kept");
    EXPECT_THROW(value.assign(std::string(FieldValue::kRoom + 1, 'a')), std::length_error);
    EXPECT_EQ(value, "kept");
}

} // namespace
} // namespace adif2trovak
