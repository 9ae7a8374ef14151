/*
 * Checks the UTF-8 decoder one character at a time against a table of well-formed and malformed
 * forms. It also checks that encoding each accepted code point again gives back exactly the bytes
 * it was decoded from.
 */
#include "io/text/utf8.hpp"
#include "row_names.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

// Each form the decoder must take or refuse, with the character it gives (length 0: refused).
struct DecodeCase {
    const char* name;
    // Bytes after the first character, as in "A+", show that only the first character's bytes
    // count towards its length.
    std::string_view text;
    char32_t codePoint;
    std::size_t length;
};

constexpr DecodeCase kDecodeCases[] = {
    {"ascii", "A+", U'A', 1},
    {"two_bytes", "\xc3\xa4x", U'\u00e4', 2},
    {"three_bytes", "\xe2\x82\xac", U'\u20ac', 3},
    {"four_bytes", "\xf0\x9f\x93\xbb", U'\U0001f4fb', 4},
    {"largest", "\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
    {"c1_control_is_a_character", "\xc2\x9b", 0x9B, 2},
    {"overlong_two", "\xc0\xaf", 0, 0},
    {"overlong_three", "\xe0\x80\xaf", 0, 0},
    {"overlong_four", "\xf0\x80\x80\xaf", 0, 0},
    {"surrogate", "\xed\xa0\x80", 0, 0},
    {"above_unicode", "\xf4\x90\x80\x80", 0, 0},
    {"continuation_alone", "\x9b", 0, 0},
    {"cut_short", "\xe2\x82", 0, 0},
    {"lead_then_ascii",
     "\xc3"
     "A",
     0, 0},
    {"windows_1252_byte", "\xe4", 0, 0},
};

class DecodesOneCharacter : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodesOneCharacter, AsUnicodeDefinesIt) {
    const DecodeCase& row = GetParam();
    const Utf8Character character = decodeUtf8(row.text);
    EXPECT_EQ(character.length, row.length);
    // A refused form has no code point to check or encode, so only its zero length is compared.
    if (row.length != 0) {
        EXPECT_EQ(character.codePoint, row.codePoint);
        std::string encoded;
        appendUtf8(encoded, row.codePoint);
        // The round trip needs the encoder to give the form the decoder accepted: U+20AC must come
        // back as its same three bytes, not as longer overlong forms, which the table refuses.
        EXPECT_EQ(encoded, row.text.substr(0, row.length));
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8, DecodesOneCharacter, testing::ValuesIn(kDecodeCases),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak
