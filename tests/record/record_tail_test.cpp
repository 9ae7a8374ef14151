/*
 * Checks whether the text behind a log's last "<EOR>" shows a record that was cut short, asked
 * both of the whole text with isRecordCutShort and of a RecordTail fed the same text in pieces of
 * every size. Each case must give the same answer both ways, so a tag split between pieces must be
 * judged as if read whole. Blanks, text outside tags, end markers and zero-length tags count as
 * not cut; a begun tag, a field with a nonzero length or a malformed tag count as cut.
 */
#include "record/record_tail.hpp"
#include "row_names.hpp"

#include <gtest/gtest.h>
#include <string_view>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

struct TailCase {
    const char* name;
    std::string_view tail; // the text behind the last "<EOR>"
    bool cutShort;
};

const TailCase kTailCases[] = {
    {"nothing", "", false},
    {"line_ends_and_blanks", "\r\n \t\r\n\n", false},
    {"lotw_end_marker", "\r\n\r\n<APP_LoTW_EOF>\r\n", false},
    {"lotw_end_marker_lower_case", "\n\n<app_lotw_eof>\n\n", false},
    {"eof_marker", "<EOF>", false},
    {"text_outside_tags", "end of log > 73\r\n", false},
    {"length_zero", "<X:0>\r\n<COMMENT:00>", false},
    {"length_zero_with_a_type", "<X:0:S><y:000:m>", false},
    {"marker_after_a_half_line", "KEEP ME\r\n<APP_LoTW_EOF>", false},
    {"field_with_its_value", "\r\n<CALL:6>QQ1ABC", true},
    {"field_cut_in_its_value", "\r\n<CALL:6>QQ", true},
    {"field_with_a_type", "<FREQ:5:N>14.07", true},
    {"field_lower_case", "<call:4>qq1a", true},
    {"tag_cut_in_its_name", "\r\n<CA", true},
    {"tag_cut_in_its_length", "<CALL:", true},
    {"tag_cut_in_a_zero_length", "<X:0", true},
    {"tag_cut_in_its_type", "<X:0:S", true},
    {"lone_open", "<", true},
    {"end_marker_then_a_field", "<EOF>\r\n<CALL:4>QQ1A", true},
    {"record_end_cut", "<EOR", true},
    {"empty_tag", "<>", true},
    {"length_not_a_number", "<X:Y>", true},
    {"empty_length", "<X:>", true},
    {"open_inside_a_tag", "<CA<EOF>", true},
    {"nameless_length", "<:0>", true},
};

class TellsACutRecord : public testing::TestWithParam<TailCase> {};

TEST_P(TellsACutRecord, WholeAndInPiecesOfEverySize) {
    const TailCase& c = GetParam();
    EXPECT_EQ(isRecordCutShort(c.tail), c.cutShort);
    // Sizes run from 1 to the whole tail, so the empty case checks only the whole-text call; size
    // 1 splits every tag at each place.
    for (std::size_t size = 1; size <= c.tail.size(); ++size) {
        RecordTail check;
        for (std::size_t at = 0; at < c.tail.size(); at += size) {
            // substr clips the last piece: a 5-byte tail in pieces of 2 is fed as 2, 2, 1.
            check.feed(c.tail.substr(at, size));
        }
        EXPECT_EQ(check.cutShort(), c.cutShort) << "pieces of " << size;
    }
}

INSTANTIATE_TEST_SUITE_P(RecordTail, TellsACutRecord, testing::ValuesIn(kTailCases),
                         testing_support::rowName);

// A record begun stays begun, whatever follows: a reader may stop there.
TEST(RecordTail, SettlesOnceARecordHasBegun) {
    // After only an end marker the check is not settled, as a record may still follow; once a
    // field begins it stays settled, and the later "<EOF>" does not undo cutShort.
    RecordTail check;
    check.feed("\r\n<APP_LoTW_EOF>\r\n");
    EXPECT_FALSE(check.settled());
    check.feed("<CALL:4>QQ");
    EXPECT_TRUE(check.settled());
    check.feed("1A<EOF>\r\n");
    EXPECT_TRUE(check.cutShort());
}

} // namespace
} // namespace adif2trovak
