// The header scan, the record splitter and the check of the text behind the last "<EOR>" do a
// bounded amount of work per input byte, whatever the shape of the input: this program is built
// with the work counted (work_count.hpp), and each hostile shape must cost at most a fixed multiple
// of its size.

#include "memory_file.hpp"
#include "record/record_splitter.hpp"
#include "record/work_count.hpp"
#include "row_names.hpp"

#include <gtest/gtest.h>
#include <string>

namespace adif2trovak {
namespace {

using testing_support::MemoryInputFile;
using testing_support::PrintTo;

// The steps allowed per input byte. Every shape below costs about one or two: each byte is
// searched once for "<EOR>" (and once for a line end, not counted here), and a record that
// spans lines is copied once into the carry.
constexpr std::uint64_t kStepsPerByte = 4;
// The blocks of the line reader, and the part of a long line given to the splitter at once.
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kPartBytes = 64 * 1024;

std::string times(std::string_view text, std::size_t n) {
    std::string out;
    out.reserve(text.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += text;
    }
    return out;
}

struct WorkShape {
    const char* name;
    std::string log;
    long records;    // records handed out
    bool unfinished; // text at the end that no "<EOR>" ended
    friend void PrintTo(const WorkShape& shape, std::ostream* os) { *os << shape.name; }
};

constexpr std::string_view kContact = "<CALL:6>QQ1ABC<QSO_DATE:8>20240101<MODE:2>CW";
constexpr std::size_t kLines = 20000;

const WorkShape kShapes[] = {
    {"ordinary_log", "<EOH>\r\n" + times(std::string(kContact) + "<EOR>\r\n", kLines), kLines,
     false},
    // A CSV or XML file given by mistake, or a logger that died: no "<EOR>" after the header.
    {"short_lines_without_record_end", "<EOH>\r\n" + times(std::string(kContact) + "\r\n", kLines),
     0, true},
    {"one_endless_line_without_record_end",
     "<EOH>\r\n" + times(std::string(kContact) + " ", kLines), 0, true},
    // Each line ends in what may be the start of a marker, which the next line decides.
    {"lines_ending_in_a_cut_marker", "<EOH>\r\n" + times(std::string(kContact) + "<EO\r\n", kLines),
     0, true},
    {"empty_lines_inside_a_record",
     "<EOH>\r\n<CALL:6>QQ1ABC" + times("\r\n", 20 * kLines) + "<EOR>\r\n", 1, false},
    {"record_of_megabytes_on_many_lines",
     "<EOH>\r\n<CALL:6>QQ1ABC" + times("<COMMENT:10>abcdefghij\r\n", 2 * kLines) + "<EOR>\r\n" +
         times(std::string(kContact) + "<EOR>\r\n", 10),
     11, false},
    {"record_of_megabytes_on_one_line",
     "<EOH>\r\n<CALL:6>QQ1ABC<COMMENT:1000000>" + times("tnx fer QSO ", 100000) + "<EOR>\r\n", 1,
     false},
    // A long end behind the last record, which the tail check reads whole.
    {"end_markers_behind_the_last_record",
     "<EOH>\r\n" + times(std::string(kContact) + "<EOR>\r\n", 10) +
         times("<APP_LoTW_EOF> end of log\r\n", kLines),
     10, false},
    {"angle_brackets_only", "<EOH>\r\n" + times("<<<<<<<<<<<<<<<<<<<<<<<\r\n", kLines), 0, true},
    {"header_end_on_the_last_line",
     times(std::string(kContact) + "<EOR>\r\n", kLines) + "<EOH>\r\n", 0, false},
    {"header_end_at_the_end_of_one_line", times(std::string(kContact) + "<EOR>", kLines) + "<EOH>",
     0, false},
};

// Everything a run asks of the header scan and the splitter for `log`: the records, and
// whether text that no "<EOR>" ended is left.
struct Split {
    long records = 0;
    bool unfinished = false;
};

Split splitAll(const std::string& log) {
    MemoryInputFile file(log);
    LineReader reader(file, kBlockBytes);
    Split split;
    const auto behindHeader = scanHeader(reader);
    if (!behindHeader || reader.atEnd()) {
        return split;
    }
    reader.seek(*behindHeader);
    RecordSplitter splitter;
    const auto drain = [&] {
        while (splitter.next()) {
            ++split.records;
        }
    };
    while (!reader.atEnd()) {
        const LinePiece piece = reader.next();
        std::string_view rest = piece.text;
        std::uint64_t offset = piece.offset;
        for (; !piece.endsLine && rest.size() > kPartBytes; rest.remove_prefix(kPartBytes)) {
            splitter.feed(rest.substr(0, kPartBytes), false, offset);
            offset += kPartBytes;
            drain();
        }
        splitter.feed(rest, piece.endsLine, offset);
        drain();
    }
    splitter.endInput();
    drain();
    split.unfinished = splitter.unfinishedRecord().has_value();
    return split;
}

class InputWork : public testing::TestWithParam<WorkShape> {};

TEST_P(InputWork, IsBoundedPerInputByte) {
    const WorkShape& shape = GetParam();
    workSteps = 0;

    const Split split = splitAll(shape.log);

    EXPECT_EQ(split.records, shape.records);
    EXPECT_EQ(split.unfinished, shape.unfinished);
    EXPECT_LE(workSteps, kStepsPerByte * shape.log.size())
        << workSteps << " steps for " << shape.log.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(RecordWork, InputWork, testing::ValuesIn(kShapes),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak
