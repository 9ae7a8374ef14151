#include "record/field_value_moves.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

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
            FieldValue other(std::string(FieldValue::kRoom, 'y'));
            other.assign(value);
            EXPECT_EQ(other, upperExpected(text)) << start << " " << length;
        }
    }
}

// A value taken from a larger text is moved in steps that may read beyond it, up to where the
// text may be read: every length, with the text ending right behind the value or a little
// further, and a value that would need more steps than the text has left.
TEST(FieldValue, TakesEveryLengthFromWithinAText) {
    const std::string all = allBytes() + allBytes();
    for (std::size_t length = 0; length <= FieldValue::kRoom; ++length) {
        for (const std::size_t readable :
             {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{40}}) {
            // A buffer of exactly that size, so that a read beyond the readable end is a fault
            // that the address sanitizer reports.
            const auto from = all.begin() + 90;
            const std::vector<char> text(from,
                                         from + static_cast<std::ptrdiff_t>(length + readable));
            for (const bool upper : {false, true}) {
                FieldValue value(std::string(FieldValue::kRoom, 'x'));
                value.assignWithin(std::string_view(text.data(), length),
                                   text.data() + length + readable, upper);
                const std::string expected(text.data(), length);
                EXPECT_EQ(value, upper ? upperExpected(expected) : expected)
                    << length << " " << readable << " " << upper;
            }
        }
    }
    FieldValue value("kept");
    value.assignWithin(std::string_view(), nullptr, false);
    EXPECT_TRUE(value.empty());
    const std::string tooLong(FieldValue::kRoom + 1, 'a');
    value = "kept";
    EXPECT_THROW(value.assignWithin(tooLong, tooLong.data() + tooLong.size(), false),
                 std::length_error);
    EXPECT_EQ(value, "kept");
}

// A part of another value, from every position of a full room: the steps never read beyond
// that value's room.
TEST(FieldValue, TakesPartOfAnotherValue) {
    const std::string all = allBytes();
    const FieldValue source(all.substr(40, FieldValue::kRoom));
    for (std::size_t pos = 0; pos <= FieldValue::kRoom; ++pos) {
        for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15},
                                        std::size_t{16}, std::size_t{17}, FieldValue::kRoom}) {
            FieldValue value("old");
            value.assign(source, pos, count);
            EXPECT_EQ(value, source.view().substr(pos, count)) << pos << " " << count;
        }
    }
    FieldValue self("QQ1AA/P");
    self.assign(self, 0, 5);
    EXPECT_EQ(self, "QQ1AA");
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

// The search reads the room a step at a time: the room behind the value holds the bytes of an
// older, longer value, all of them the byte searched for, and must not be found. Every length,
// the byte at every place of the value or nowhere, searched from every place.
TEST(FieldValue, FindsAByteOnlyWithinTheValue) {
    for (std::size_t length = 0; length <= FieldValue::kRoom; ++length) {
        for (std::size_t place = 0; place <= length; ++place) {
            std::string text(length, 'a');
            if (place < length) {
                text[place] = '/';
            }
            FieldValue value(std::string(FieldValue::kRoom, '/'));
            value.assign(text);
            for (std::size_t from = 0; from <= length + 1; ++from) {
                ASSERT_EQ(value.find('/', from), text.find('/', from))
                    << length << " " << place << " " << from;
            }
        }
    }
}

TEST(FieldValue, RefusesTextLongerThanItsRoom) {
    FieldValue value("kept");
    EXPECT_THROW(value.assign(std::string(FieldValue::kRoom + 1, 'a')), std::length_error);
    EXPECT_EQ(value, "kept");
}

} // namespace
} // namespace adif2trovak
