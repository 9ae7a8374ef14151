/*
 * Checks appendLogLine, which turns a normalised record into one fixed-column line in the Log1 or
 * Log2 layout, together with bucketCharacter and bucketFileName. workedExample is a record after
 * normalisation, and lineOf runs appendLogLine on an empty string. plainLine rebuilds the expected
 * line with plain string operations, and a sweep over every column and value length compares the
 * two. Further tables cover how a long single call widens a Log2 line and which bucket characters
 * can name a file.
 */
#include "output/log_line.hpp"
#include "row_names.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

// The record of the worked example as the normalisation leaves it.
QsoRecord workedExample() {
    QsoRecord record;
    ModuliLettura(record);
    record.value(entry::Call) = "SV8/QQ7ZZZ";
    record.value(entry::SoloCall) = "QQ7ZZZ";
    record.value(entry::QsoDate) = "30/05/02 14:25";
    record.value(entry::Band) = "14";
    record.value(entry::Mode) = "SSB";
    record.value(entry::RstRcvd) = "57";
    record.value(entry::RstSent) = "59";
    record.value(entry::QslSent) = "Y";
    record.value(entry::QslVia) = "QQ1AA";
    return record;
}

// appendLogLine appends, so starting from an empty string leaves exactly one line.
std::string lineOf(const QsoRecord& record, Layout layout) {
    std::string line;
    appendLogLine(record, layout, line);
    return line;
}

// Log1 leads its call part with SoloCall and Log2 with Call. In both examples the bucket character
// equals the first character of that leading column.
TEST(LogLine, WorkedExampleInBothLayouts) {
    const QsoRecord record = workedExample();
    EXPECT_EQ(lineOf(record, Layout::Log1),
              "30/05/02 14:25 14    SSB   57  59  Y  QQ7ZZZ    SV8/QQ7ZZZ   QQ1AA     ");
    EXPECT_EQ(lineOf(record, Layout::Log2),
              "30/05/02 14:25 14    SSB   57  59  Y  SV8/QQ7ZZZQQ7ZZZ       QQ1AA     ");
    // The 71 characters are 14 + 5 + 5 + 3 + 3 + 1 for the columns, five single spaces and two
    // more, 10 + 12 for the calls, one space and 10 for the route.
    EXPECT_EQ(lineOf(record, Layout::Log1).size(), 71u);
    EXPECT_EQ(bucketCharacter(record, Layout::Log1), 'Q');
    EXPECT_EQ(bucketCharacter(record, Layout::Log2), 'S');
}

// Each value is cut to its column: "144000" keeps "14400", the 20-character call keeps 12 and the
// route keeps 10, while the 8-character date is filled with spaces to 14.
TEST(LogLine, ValuesLongerThanTheirColumnShowTheirFirstCharacters) {
    QsoRecord record = workedExample();
    record.value(entry::Band) = "144000";
    record.value(entry::QsoDate) = "20020530";       // after a date or time error: 8 + 6 spaces
    record.value(entry::QslVia) = "QQ1AAAAAAAAAAAA"; // a route word longer than its width
    record.value(entry::Call) = "QQ1ABCDEFGHIJKLMNOPQ";
    const std::string line = lineOf(record, Layout::Log1);
    EXPECT_EQ(line, "20020530       14400 SSB   57  59  Y  QQ7ZZZ    QQ1ABCDEFGHI QQ1AAAAAAA");
}

// The line as plain text operations make it: each value filled with spaces to its catalogue
// width (at least one), then cut to its column.
std::string plainLine(const QsoRecord& record, Layout layout) {
    // Fills the value with spaces up to its catalogue width, at least one, then cuts it to count.
    // A value wider than its catalogue width but narrower than its column keeps its own length,
    // which is how a long SoloCall widens a Log2 line.
    const auto column = [&](int entryNumber, std::size_t count) {
        std::string filled(record.value(entryNumber).view());
        const auto width = static_cast<std::size_t>(std::max(record.width(entryNumber), 1));
        filled.resize(std::max(filled.size(), width), ' ');
        return filled.substr(0, count);
    };
    std::string line = column(entry::QsoDate, 14) + " " + column(entry::Band, 5) + " " +
                       column(entry::Mode, 5) + " " + column(entry::RstRcvd, 3) + " " +
                       column(entry::RstSent, 3) + " " + column(entry::QslSent, 1) + "  ";
    // Log1 puts the single call in 10 columns before the call in 12 and one space; Log2 swaps them
    // and ends the pair with three spaces.
    if (layout == Layout::Log1) {
        line += column(entry::SoloCall, 10) + column(entry::Call, 12) + " ";
    } else {
        line += column(entry::Call, 10) + column(entry::SoloCall, 12) + "   ";
    }
    return line + column(entry::QslVia, 10);
}

// Every column takes values of every length from empty to past its widest cut, with the other
// columns full or empty, in both layouts.
TEST(LogLine, EveryValueLengthMatchesThePlainFill) {
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int columns[] = {entry::QsoDate, entry::Band,     entry::Mode,
                           entry::RstRcvd, entry::RstSent,  entry::QslSent,
                           entry::Call,    entry::SoloCall, entry::QslVia};
    // With the other columns holding 20 letters, each neighbour overflows its column, so the cut
    // of every column is checked next to full ones too.
    for (const bool othersFull : {false, true}) {
        for (const int varied : columns) {
            // Lengths 0 to 22 reach past the widest cut, the date's 14.
            for (std::size_t length = 0; length <= 22; ++length) {
                QsoRecord record;
                ModuliLettura(record);
                for (const int other : columns) {
                    record.value(other) = othersFull ? kLetters.substr(0, 20) : "";
                }
                record.value(varied) = kLetters.substr(0, length);
                for (const Layout layout : {Layout::Log1, Layout::Log2}) {
                    EXPECT_EQ(lineOf(record, layout), plainLine(record, layout))
                        << "entry " << varied << ", length " << length << ", layout "
                        << static_cast<int>(layout);
                }
            }
        }
    }
}

struct SoloCallCase {
    const char* name;
    const char* soloCall;
    std::size_t log2Length;
    const char* log2Tail; // characters 39 to the end of the LOG2 line
};

// A Log2 line is 61 characters plus its single-call part, which is filled to 10 and cut to 12. Ten
// characters give 71, eleven give 72, and twelve or twenty give 73.
constexpr SoloCallCase kSoloCallCases[] = {
    {"ten_characters", "QQ1ABCDEFG", 71, "QQ9Z      QQ1ABCDEFG   QQ1AA     "},
    {"eleven_characters", "QQ1ABCDEFGH", 72, "QQ9Z      QQ1ABCDEFGH   QQ1AA     "},
    {"twelve_characters", "QQ1ABCDEFGHI", 73, "QQ9Z      QQ1ABCDEFGHI   QQ1AA     "},
    {"twenty_characters_cut_to_12", "QQ1ABCDEFGHIJKLMNOPQ", 73,
     "QQ9Z      QQ1ABCDEFGHI   QQ1AA     "},
};

class Log2SoloCall : public testing::TestWithParam<SoloCallCase> {};

TEST_P(Log2SoloCall, WidensTheLine) {
    QsoRecord record = workedExample();
    record.value(entry::Call) = "QQ9Z";
    record.value(entry::SoloCall) = GetParam().soloCall;
    const std::string line = lineOf(record, Layout::Log2);
    EXPECT_EQ(line.size(), GetParam().log2Length);
    EXPECT_EQ(line.substr(38), GetParam().log2Tail);
    // LOG1 always stays 71 wide: SOLOCALL's column is 10.
    EXPECT_EQ(lineOf(record, Layout::Log1).size(), 71u);
}

INSTANTIATE_TEST_SUITE_P(LogLine, Log2SoloCall, testing::ValuesIn(kSoloCallCases),
                         testing_support::rowName);

// With every value empty each column is filled with spaces, so both layouts give 71 spaces and the
// bucket is the space character.
TEST(LogLine, EmptyCallsGoToTheSpaceBucket) {
    QsoRecord record;
    ModuliLettura(record);
    EXPECT_EQ(lineOf(record, Layout::Log1), std::string(71, ' '));
    EXPECT_EQ(lineOf(record, Layout::Log2), std::string(71, ' '));
    EXPECT_EQ(bucketCharacter(record, Layout::Log1), ' ');
    EXPECT_EQ(bucketFileName(' '), " .txt");
}

struct BucketNameCase {
    const char* name;
    char bucket;
    const char* fileName; // nullptr: cannot name a file
};

// Bytes above 0x7F are read as Windows-1252 and written in UTF-8: 0xC4 and 0x80 as their
// characters, and 0x81, undefined there, as U+0081. Characters a Windows file name cannot hold,
// tab and the zero byte give no name.
constexpr BucketNameCase kBucketNames[] = {
    {"letter", 'Q', "Q.txt"},
    {"digit", '4', "4.txt"},
    {"dot", '.', "..txt"},
    {"latin_a_umlaut", '\xc4', "\xc3\x84.txt"},
    {"euro_sign", '\x80', "\xe2\x82\xac.txt"},
    {"undefined_0x81", '\x81', "\xc2\x81.txt"},
    {"slash", '/', nullptr},
    {"backslash", '\\', nullptr},
    {"colon", ':', nullptr},
    {"star", '*', nullptr},
    {"question", '?', nullptr},
    {"quote", '"', nullptr},
    {"less", '<', nullptr},
    {"greater", '>', nullptr},
    {"bar", '|', nullptr},
    {"tab", '\t', nullptr},
    {"nul", '\0', nullptr},
};

class BucketName : public testing::TestWithParam<BucketNameCase> {};

TEST_P(BucketName, IsTheCharacterAndTxtOrNothing) {
    // An empty optional means the character cannot name a file.
    const auto name = bucketFileName(GetParam().bucket);
    if (GetParam().fileName == nullptr) {
        EXPECT_FALSE(name.has_value());
    } else {
        EXPECT_EQ(name, std::string(GetParam().fileName));
    }
}

INSTANTIATE_TEST_SUITE_P(LogLine, BucketName, testing::ValuesIn(kBucketNames),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak
