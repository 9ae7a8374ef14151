// 8-bit text: ASCII letter case and the Windows-1252 code page.

#include "io/text/ascii.hpp"
#include "io/text/code_page.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

TEST(Text, ComparesOnlyAsciiLettersInEitherCase) {
    EXPECT_TRUE(equalsNoCase("Q.txt", "q.TXT"));
    EXPECT_FALSE(equalsNoCase("ab", "abc"));
    // Bytes that differ by the case bit but are no ASCII letters stay apart.
    EXPECT_FALSE(equalsNoCase("[@", "{`"));
    EXPECT_FALSE(equalsNoCase("\xe4", "\xc4"));
    EXPECT_FALSE(equalsNoCase(L"\u00e4", L"\u00c4"));
    EXPECT_TRUE(endsWithNoCase("LOG.TxT", ".txt"));
    EXPECT_TRUE(endsWithNoCase(L"LOG.TXT", L".txt"));
    EXPECT_FALSE(endsWithNoCase("a.txtx", ".txt"));
    EXPECT_FALSE(endsWithNoCase("txt", ".txt"));
}

TEST(Text, UpperCasesOnlyAsciiLetters) {
    EXPECT_EQ(upperCopy("qq7zzz/p \xe4\xe9"), "QQ7ZZZ/P \xe4\xe9");
    // Every byte value, in and out of whole words: only a-z change.
    std::string all;
    for (int c = 0; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    std::string expected = all;
    for (char& c : expected) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    for (std::size_t start = 0; start < 9; ++start) {
        std::string text = all.substr(start);
        upperInPlace(text);
        EXPECT_EQ(text, expected.substr(start)) << start;
    }
}

TEST(Text, FindsMarkersInAnyLetterCase) {
    EXPECT_EQ(findNoCase("x<eor><EoR>", "<EOR>"), 1u);
    EXPECT_EQ(findNoCase("x<eor><EoR>", "<EOR>", 2), 6u);
    EXPECT_EQ(rfindNoCase("<eoh> <EOH>x", "<EOH>"), 6u);
    EXPECT_EQ(findNoCase("<EO", "<EOR>"), std::string::npos);
}

TEST(Text, Windows1252BecomesUtf8AndBack) {
    EXPECT_EQ(windows1252ToUtf8("\xc4\x80\x81"), "\xc3\x84\xe2\x82\xac\xc2\x81");
    EXPECT_EQ(utf8ToWindows1252("\xc3\x84\xe2\x82\xac"), std::string("\xc4\x80"));
    EXPECT_EQ(utf8ToWindows1252("\xe4\xb8\xad"), std::nullopt); // not in the code page
    EXPECT_EQ(utf8ToWindows1252("\xc3"), std::nullopt);         // truncated
}

} // namespace
} // namespace adif2trovak
