#include "plain_value.hpp"
#include "record/extraction.hpp"
#include "record/tag_scan.hpp"
#include "row_names.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

std::string lowerCopy(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

QsoRecord freshRecord() {
    QsoRecord record;
    ModuliLettura(record);
    return record;
}

// The codes of the extraction that this processor runs: the tests of the extraction run each.
std::vector<ExtractionCode> codesHere() {
    std::vector<ExtractionCode> codes;
    for (const ExtractionCode code : {ExtractionCode::Baseline, ExtractionCode::Bmi}) {
        if (supportsExtraction(code)) {
            codes.push_back(code);
        }
    }
    return codes;
}

std::string codeName(ExtractionCode code) {
    return code == ExtractionCode::Bmi ? "BMI code" : "baseline code";
}

TEST(Catalogue, HoldsTheFiftyFourEntriesInOrder) {
    const QsoRecord record = freshRecord();
    EXPECT_EQ(record.NomeCampo[1], "CALL");
    EXPECT_EQ(record.LungCampo[1], 20);
    EXPECT_EQ(record.NomeCampo[12], "SPECIALr");
    EXPECT_EQ(record.NomeCampo[19], "COMMENT");
    EXPECT_EQ(record.LungCampo[19], 60);
    EXPECT_EQ(record.NomeCampo[44], "ADDRESS");
    EXPECT_EQ(record.LungCampo[44], 80);
    EXPECT_EQ(record.NomeCampo[54], "PROP_MODE");
    EXPECT_EQ(record.LungCampo[54], 3);
    EXPECT_EQ(record.NomeCampo[0], "");
    EXPECT_EQ(record.NomeCampo[55], "");
    int total = 0;
    for (int i = 1; i <= kFieldCount; ++i) {
        total += record.LungCampo[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(total, 575); // sum of the catalogue's widths
}

struct ExtractCase {
    const char* name;
    std::string_view record;
    int entry;
    std::string_view value;
};

constexpr ExtractCase kExtractCases[] = {
    // The worked example: the type indicator D is ignored; an absent tag is empty.
    {"worked_example_call", "<CALL:6>QQ7ZZZ<QSO_DATE:8:D>20020530<EOR>", entry::Call, "QQ7ZZZ"},
    {"worked_example_date", "<CALL:6>QQ7ZZZ<QSO_DATE:8:D>20020530<EOR>", entry::QsoDate,
     "20020530"},
    {"worked_example_absent", "<CALL:6>QQ7ZZZ<QSO_DATE:8:D>20020530<EOR>", entry::Name, ""},
    {"lower_case_tag_keeps_value_case", "<call:6>qq7zzz<eor>", entry::Call, "qq7zzz"},
    {"value_holds_gt_lt_colon", "<COMMENT:7>a>b<c:d<EOR>", entry::Comment, "a>b<c:d"},
    // The pattern "<CALL:" never matches inside "<SOLOCALL:" or "<SWLCALL1:".
    {"call_not_in_solocall", "<SOLOCALL:3>ABC<SWLCALL1:3>DEF<CALL:3>GHI<EOR>", entry::Call, "GHI"},
    {"mode_not_in_mode_sent", "<MODE_SENT:2>CW<MODE:3>SSB<EOR>", entry::Mode, "SSB"},
    {"first_occurrence_wins", "<NAME:3>ANN<NAME:3>BOB<EOR>", entry::Name, "ANN"},
    {"first_occurrence_inside_other_value", "<COMMENT:12><NAME:2>XY..<NAME:3>BOB<EOR>", entry::Name,
     "XY"},
    {"three_colons_unreadable", "<NAME:3:X:Y>ANN<EOR>", entry::Name, ""},
    {"length_zero", "<NAME:0><EOR>", entry::Name, ""},
    {"length_with_spaces", "<NAME: 3 >ANN<EOR>", entry::Name, "ANN"},
    {"overrun_into_next_tag", "<NAME:6>ANN<QTH:1>X<EOR>", entry::Name, "ANN<QT"},
    {"overrun_clipped_at_text_end", "<NAME:40>ANN<EOR>x", entry::Name, "ANN<EOR>x"},
    {"cut_to_width_then_trimmed", "<NAME:20>ABCDEFGHIJKLMN OPQRS<EOR>", entry::Name,
     "ABCDEFGHIJKLMN"},
    {"leading_spaces_count_then_go", "<CALL:6>  AB12<EOR>", entry::Call, "AB12"},
    {"tabs_stay", "<CALL:4>\tAB\t<EOR>", entry::Call, "\tAB\t"},
    {"bytes_kept", "<NAME:4>J\xf6rg<EOR>", entry::Name, "J\xf6rg"},
    // The comment tail rule: "<" and one more character at the end of COMMENT go.
    {"comment_overrun_by_two", "<COMMENT:5>abc<QTH:1>X<EOR>", entry::Comment, "abc"},
    {"comment_only_tail", "<COMMENT:2><E<EOR>", entry::Comment, ""},
    {"comment_ends_in_lt_alone", "<COMMENT:4>abc<<EOR>", entry::Comment, "abc<"},
    {"comment_space_before_tail_stays", "<COMMENT:6>abc <E<EOR>", entry::Comment, "abc "},
    {"tail_rule_only_for_comment", "<NAME:5>abc<E<EOR>", entry::Name, "abc<E"},
};

class ExtractsOneTag : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractsOneTag, GivesTheValue) {
    const ExtractCase& c = GetParam();
    for (const ExtractionCode code : codesHere()) {
        QsoRecord record = freshRecord();
        extractTags(c.record, record, 0, kAllEntries, code);
        EXPECT_EQ(record.value(c.entry), c.value) << codeName(code);
    }
}

INSTANTIATE_TEST_SUITE_P(Extraction, ExtractsOneTag, testing::ValuesIn(kExtractCases),
                         testing_support::rowName);

// A length that does not read as a whole number gives the empty value, never what the
// previous record held.
struct LengthCase {
    const char* name;
    std::string_view lengthText;
};

constexpr LengthCase kUnreadableLengths[] = {
    {"empty", ""},
    {"blank", "  "},
    {"negative", "-1"},
    {"plus_sign", "+3"},
    {"fraction", "3.0"},
    {"letters", "abc"},
    {"int_max_plus_one", "2147483648"},
    {"huge", "99999999999"},
    {"digits_split", "1 2"},
};

class UnreadableLength : public testing::TestWithParam<LengthCase> {};

TEST_P(UnreadableLength, GivesAnEmptyValueNotThePreviousOne) {
    for (const ExtractionCode code : codesHere()) {
        SCOPED_TRACE(codeName(code));
        QsoRecord record = freshRecord();
        extractTags("<NAME:3>ANN<EOR>", record, 0, kAllEntries, code);
        ASSERT_EQ(record.value(entry::Name), "ANN");
        const std::string text = "<NAME:" + std::string(GetParam().lengthText) + ">BOB<EOR>";
        extractTags(text, record, 0, kAllEntries, code);
        EXPECT_EQ(record.value(entry::Name), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Extraction, UnreadableLength, testing::ValuesIn(kUnreadableLengths),
                         testing_support::rowName);

TEST(Extraction, ReadsTheLargestLengthAndStopsAtTheWidth) {
    EXPECT_EQ(readLengthText("2147483647"), 2147483647);
    EXPECT_EQ(readLengthText(" 07 "), 7);
    for (const ExtractionCode code : codesHere()) {
        QsoRecord record = freshRecord();
        extractTags("<CALL:2147483647>QQ1AA<EOR>", record, 0, kAllEntries, code);
        EXPECT_EQ(record.value(entry::Call), "QQ1AA<EOR>") << codeName(code);
    }
}

TEST(Extraction, EveryExtractionOverwritesAllValues) {
    for (const ExtractionCode code : codesHere()) {
        QsoRecord record = freshRecord();
        extractTags("<CALL:5>QQ1AA<NAME:3>ANN<EOR>", record, 0, kAllEntries, code);
        extractTags("<CALL:5>QQ2BB<EOR>", record, 0, kAllEntries, code);
        EXPECT_EQ(record.value(entry::Call), "QQ2BB") << codeName(code);
        EXPECT_EQ(record.value(entry::Name), "") << codeName(code);
    }
}

// Each catalogue name is found in either letter case, at the end of a text as well as within
// one; a name one character longer or shorter, or followed by NUL bytes, is no catalogue tag.
// Only the wanted values are filled (a wanted tag that is absent empties its value); the others
// keep what they held, even when the text has their tags.
TEST(Extraction, FillsOnlyTheWantedValues) {
    for (const ExtractionCode code : codesHere()) {
        SCOPED_TRACE(codeName(code));
        QsoRecord record = freshRecord();
        record.value(entry::Call) = "old";
        record.value(entry::Name) = "old";
        record.value(entry::Qth) = "old";
        extractTags("<CALL:5>QQ1AA<QTH:4>Roma<EOR>", record, 0,
                    entryBits(std::array<int, 2>{entry::Call, entry::Name}), code);
        EXPECT_EQ(record.value(entry::Call), "QQ1AA");
        EXPECT_EQ(record.value(entry::Name), "");
        EXPECT_EQ(record.value(entry::Qth), "old");
    }
}

TEST(Extraction, FindsEveryCatalogueNameAndNoNearName) {
    for (const ExtractionCode code : codesHere()) {
        SCOPED_TRACE(codeName(code));
        for (int i = 1; i <= kFieldCount; ++i) {
            const std::string name(kCatalogue[static_cast<std::size_t>(i - 1)].name);
            const std::string lower = lowerCopy(name);
            for (const std::string& spelt : {name, lower}) {
                SCOPED_TRACE(spelt);
                QsoRecord record = freshRecord();
                extractTags("<" + spelt + std::string(3, '\0') + ":1>N<" + spelt + ":1>Y<" + spelt +
                                "X:1>N<" + spelt.substr(1) + ":1>N<EOR>",
                            record, 0, kAllEntries, code);
                for (int j = 1; j <= kFieldCount; ++j) {
                    EXPECT_EQ(record.value(j), j == i ? "Y" : "") << j;
                }
                // The tag ends the text.
                extractTags("<" + spelt + ":1>Y", record, 0, kAllEntries, code);
                EXPECT_EQ(record.value(i), "Y");
            }
        }
    }
}

// A tag reads the same wherever it stands: far from the end of the text, within its last
// sixteen bytes, cut short by its end, or in a text shorter than sixteen bytes, in either
// letter case and with a data type. Each text has a buffer of its own size, so that a read
// beyond it is a fault that the address sanitizer reports.
TEST(Extraction, ReadsATagTheSameWhereverItStands) {
    const std::vector<ExtractionCode> codes = codesHere();
    for (int i = 1; i <= kFieldCount; ++i) {
        const std::string name(kCatalogue[static_cast<std::size_t>(i - 1)].name);
        const std::string lower = lowerCopy(name);
        for (const std::string& tag :
             {"<" + name + ":2>ab", "<" + lower + ":12>abcdefghijkl", "<" + name + ":2:S>ab"}) {
            for (std::size_t cut = 1; cut <= tag.size() + 17; ++cut) {
                // Up to the whole tag, then the whole tag with more text behind it.
                const std::string tail = cut <= tag.size()
                                             ? tag.substr(0, cut)
                                             : tag + std::string(cut - tag.size(), 'y');
                for (const std::size_t before : {0, 1, 5, 15, 16, 17, 40, 63, 64, 65}) {
                    const std::string whole = std::string(before, 'x') + tail;
                    const std::vector<char> text(whole.begin(), whole.end());
                    for (const ExtractionCode code : codes) {
                        QsoRecord record = freshRecord();
                        extractTags(std::string_view(text.data(), text.size()), record, 0,
                                    kAllEntries, code);
                        ASSERT_EQ(record.value(i), plain::value(whole, i))
                            << whole << " (" << codeName(code) << ")";
                    }
                }
            }
        }
    }
}

// A value of up to sixteen characters is moved in one step when sixteen bytes behind it can be
// read, it has no space at either end and its entry is not COMMENT; any other takes the long
// way. Both ways give the same value: every length from 0 to 18, with and without spaces at
// its ends, declared longer than the text holds, at every distance from the end of the text,
// upper-cased or not. Each text has a buffer of its own size.
TEST(Extraction, ReadsShortValuesTheSameEitherWay) {
    const std::vector<ExtractionCode> codes = codesHere();
    const std::string letters = "abcdefghijklmnopqrs";
    for (const int i : {int{entry::Call}, int{entry::Name}, int{entry::Comment}}) {
        const std::string name(kCatalogue[static_cast<std::size_t>(i - 1)].name);
        for (std::size_t length = 0; length <= 18; ++length) {
            std::vector<std::string> values = {letters.substr(0, length)};
            if (length >= 1) {
                values.push_back(" " + letters.substr(0, length - 1));
                values.push_back(letters.substr(0, length - 1) + " ");
                values.push_back(letters.substr(0, length - 1) + "<");
            }
            for (const std::string& value : values) {
                for (const std::size_t extra : {0, 3}) {
                    // A declared length beyond the text's end takes what there is.
                    const std::string tag =
                        "<" + name + ":" + std::to_string(length + extra) + ">" + value;
                    for (std::size_t behind = 0; behind <= 20; ++behind) {
                        const std::string whole =
                            "<QSO_DATE:8>20240101" + tag + std::string(behind, 'y');
                        const std::vector<char> text(whole.begin(), whole.end());
                        const std::string expected = plain::value(whole, i);
                        for (const bool upper : {false, true}) {
                            for (const ExtractionCode code : codes) {
                                QsoRecord record = freshRecord();
                                extractTags(std::string_view(text.data(), text.size()), record,
                                            upper ? std::uint64_t{1} << i : 0, kAllEntries, code);
                                ASSERT_EQ(record.value(i), upper ? upperCopy(expected) : expected)
                                    << whole << (upper ? " (upper-cased, " : " (") << codeName(code)
                                    << ")";
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(Extraction, SurvivesTextWithoutClosingBracket) {
    // Not a record the run hands over, but the extraction must not read past the text.
    for (const ExtractionCode code : codesHere()) {
        QsoRecord record = freshRecord();
        extractTags("<CALL:5", record, 0, kAllEntries, code);
        extractTags("<CALL:", record, 0, kAllEntries, code);
        extractTags("<", record, 0, kAllEntries, code);
        EXPECT_EQ(record.value(entry::Call), "") << codeName(code);
    }
}

} // namespace
} // namespace adif2trovak
