#include "memory_file.hpp"
#include "record/record_splitter.hpp"
#include "row_names.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

using testing_support::MemoryInputFile;

// One piece of a line, as the line reader hands it out.
struct Piece {
    std::string text;
    bool endsLine;
};

// The record texts that a splitter hands out for these pieces.
std::vector<std::string> split(const std::vector<Piece>& pieces) {
    RecordSplitter splitter;
    std::vector<std::string> records;
    for (const Piece& piece : pieces) {
        // A copy that dies after the piece, so a record that points into a piece no longer
        // fed shows as a wrong text under the sanitizers.
        const std::string transient = piece.text;
        splitter.feed(transient, piece.endsLine, 0);
        while (const auto record = splitter.next()) {
            records.emplace_back(*record);
        }
    }
    splitter.endInput();
    while (const auto record = splitter.next()) {
        records.emplace_back(*record);
    }
    return records;
}

// The pieces of `bytes` as a line reader with blocks of `blockSize` bytes hands them out, each
// with its input offset.
std::vector<std::pair<Piece, std::uint64_t>> readPieces(const std::string& bytes,
                                                        std::size_t blockSize) {
    MemoryInputFile file(bytes);
    LineReader reader(file, blockSize);
    std::vector<std::pair<Piece, std::uint64_t>> pieces;
    while (!reader.atEnd()) {
        const LinePiece piece = reader.next();
        pieces.push_back({{std::string(piece.text), piece.endsLine}, piece.offset});
    }
    return pieces;
}

// The whole lines of `bytes`, with one of them cut in two at input offset `cut`.
std::vector<Piece> piecesCutAt(const std::string& bytes, std::uint64_t cut) {
    std::vector<Piece> pieces;
    for (const auto& [piece, offset] : readPieces(bytes, bytes.size() + 1)) {
        if (cut > offset && cut < offset + piece.text.size()) {
            const std::size_t at = cut - offset;
            pieces.push_back({piece.text.substr(0, at), false});
            pieces.push_back({piece.text.substr(at), piece.endsLine});
        } else {
            pieces.push_back(piece);
        }
    }
    return pieces;
}

// Inputs too long to write out: lines across the 64-byte windows and 512-byte spans in which
// line ends and record ends are looked for, markers at every place of a window, and many line
// and record ends in one window.
std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

const std::string kLongRecord = "<COMMENT:600>" + std::string(600, 'x') + "<EOR>";

// Records of 1 to 70 characters before their marker, one a line.
std::vector<std::string> growingRecords() {
    std::vector<std::string> records;
    for (std::size_t n = 1; n <= 70; ++n) {
        records.push_back(std::string(n, 'x') + "<EOR>");
    }
    return records;
}

std::string growingLines(std::string_view lineEnd) {
    std::string input(lineEnd);
    for (const std::string& record : growingRecords()) {
        input += record;
        input += lineEnd;
    }
    return input;
}

const std::string kLongLine = "\r\n" + kLongRecord + "\r\n";
const std::string kGrowingCrLf = growingLines("\r\n");
const std::string kGrowingLf = growingLines("\n");
const std::string kGrowingCr = growingLines("\r");
const std::string kDenseCr = "\r" + repeated("A<EOR>\r", 40);
const std::string kDenseTwoALine = "\n" + repeated("A<EOR>B<EOR>\n", 20);
const std::string kOneLineRecord = "<CALL:2>AB<EOR>";
const std::string kOneLineOfRecords = "\r\n" + repeated(kOneLineRecord, 30) + "\r\n";

// The input from right behind "<EOH>": the rest of the header's line, then the lines after it.
struct SplitCase {
    const char* name;
    std::string_view input;
    std::vector<std::string> records;
};

const SplitCase kSplitCases[] = {
    {"record_on_its_own_line", "\r\n<CALL:2>AB<EOR>\r\n", {"<CALL:2>AB<EOR>"}},
    // The header's line goes on into the next line, so its record takes two characters of it.
    {"record_on_the_header_line", "<CALL:2>AB<EOR>\r\nxyz\r\n", {"<CALL:2>AB<EOR>xy"}},
    {"header_line_then_a_record", " \r\nA<EOR>\r\n", {" A<EOR>"}},
    {"two_characters_kept_behind", "\r\nA<EOR>xyz\r\n", {"A<EOR>xy"}},
    // The text behind the marker starts the next record, those two characters too.
    {"text_behind_starts_the_next", "\r\nA<EOR>xyzB<EOR>\r\n", {"A<EOR>xy", "xyzB<EOR>"}},
    {"two_records_on_a_line", "\r\nA<EOR>B<EOR>\r\n", {"A<EOR>B<", "B<EOR>"}},
    {"record_over_three_lines", "\r\nA\r\nB\r\nC<EOR>\r\n", {"ABC<EOR>"}},
    {"record_end_across_lines", "\r\nA<E\r\nOR>xyz\r\n", {"A<EOR>xy"}},
    {"lower_case_record_end", "\r\nA<eor>\r\nB<EoR>\r\n", {"A<eor>", "B<EoR>"}},
    {"lf_line_ends", "\nA<EOR>\nB<EOR>\n", {"A<EOR>", "B<EOR>"}},
    {"cr_line_ends", "\rA<EOR>\rB<EOR>\r", {"A<EOR>", "B<EOR>"}},
    {"crlf_line_ends", "\r\nA<EOR>\r\nB<EOR>\r\n", {"A<EOR>", "B<EOR>"}},
    {"input_ends_one_behind_the_marker", "\r\nA<EOR>x", {"A<EOR>x"}},
    {"input_ends_at_the_marker", "\r\nA<EOR>", {"A<EOR>"}},
    {"header_line_runs_to_the_end", "A<EOR>\r\nx", {"A<EOR>x"}},
    {"unfinished_last_record_dropped", "\r\nA<EOR>\r\nB\r\n", {"A<EOR>"}},
    {"half_a_marker_at_the_end", "\r\nA<EO", {}},
    {"no_record", "\r\n\r\n", {}},
    {"opening_that_is_no_marker", "\r\n<E<EOR>xy<EOX>B<EOR>\r\n", {"<E<EOR>xy", "xy<EOX>B<EOR>"}},
    {"line_longer_than_a_span", kLongLine, {kLongRecord}},
    {"marker_at_every_place_of_a_window_crlf", kGrowingCrLf, growingRecords()},
    {"marker_at_every_place_of_a_window_lf", kGrowingLf, growingRecords()},
    {"marker_at_every_place_of_a_window_cr", kGrowingCr, growingRecords()},
    {"many_records_in_one_window", kDenseCr, std::vector<std::string>(40, "A<EOR>")},
    // Each record takes the two characters behind its marker from the next.
    {"many_records_on_one_line", kOneLineOfRecords,
     [] {
         std::vector<std::string> records(29, kOneLineRecord + "<C");
         records.push_back(kOneLineRecord);
         return records;
     }()},
    {"two_records_a_line_many_lines", kDenseTwoALine,
     [] {
         std::vector<std::string> records;
         for (int i = 0; i < 20; ++i) {
             records.insert(records.end(), {"A<EOR>B<", "B<EOR>"});
         }
         return records;
     }()},
};

class SplitsRecords : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitsRecords, FedWholeLines) {
    const std::string input(GetParam().input);
    EXPECT_EQ(split(piecesCutAt(input, 0)), GetParam().records);
}

TEST_P(SplitsRecords, FedLinesCutAtEveryPosition) {
    const std::string input(GetParam().input);
    for (std::uint64_t cut = 1; cut < input.size(); ++cut) {
        EXPECT_EQ(split(piecesCutAt(input, cut)), GetParam().records) << "cut at " << cut;
    }
}

TEST_P(SplitsRecords, FedByTheLineReaderInBlocksOfEverySize) {
    const std::string input(GetParam().input);
    for (std::size_t blockSize = 1; blockSize <= input.size() + 1; ++blockSize) {
        std::vector<Piece> pieces;
        for (const auto& [piece, offset] : readPieces(input, blockSize)) {
            pieces.push_back(piece);
        }
        EXPECT_EQ(split(pieces), GetParam().records) << "block size " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(RecordSplitter, SplitsRecords, testing::ValuesIn(kSplitCases),
                         testing_support::rowName);

// The header scan: where the text behind the last "<EOH>" of the header's line starts.
struct HeaderCase {
    const char* name;
    std::string_view input;
    std::optional<std::uint64_t> behindMarker;
};

const HeaderCase kHeaderCases[] = {
    {"header_on_the_first_line", "<EOH>\r\nA", 5},
    {"lower_case", "x<eoh>y\r\n", 6},
    {"last_marker_of_the_line", "<EOH><EOH>\r\n", 10},
    {"first_line_holding_one", "a\r\nb<EOH>\r\n<EOH>\r\n", 9},
    {"no_header", "a\r\nb\r\n", std::nullopt},
    {"nothing", "", std::nullopt},
};

class ScansHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(ScansHeader, InBlocksOfEverySize) {
    const std::string input(GetParam().input);
    for (std::size_t blockSize = 1; blockSize <= input.size() + 1; ++blockSize) {
        MemoryInputFile file(input);
        LineReader reader(file, blockSize);
        EXPECT_EQ(scanHeader(reader), GetParam().behindMarker) << "block size " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(RecordSplitter, ScansHeader, testing::ValuesIn(kHeaderCases),
                         testing_support::rowName);

// The text that no "<EOR>" ended: where its first '<' lies in the input.
struct UnfinishedCase {
    const char* name;
    std::string_view input;
    std::optional<std::uint64_t> from;
};

const UnfinishedCase kUnfinishedCases[] = {
    {"every_record_whole", "<EOH>\r\n<CALL:1>A<EOR>\r\n\r\n", std::nullopt},
    {"blanks_behind_the_last", "<EOH>\r\n<CALL:1>A<EOR>  \r\n \r\n", std::nullopt},
    {"cut_in_a_tag", "<EOH>\r\n<CALL:1>A<EOR>\r\n<CALL:1>B<QSO_DA", 23},
    {"no_record_at_all", "<EOH>\r\n<CALL:1>A<MODE:2>CW\r\n", 7},
    {"on_the_header_line", "x<EOH><CALL:1>A", 6},
    {"over_several_lines", "<EOH>\r\n<CALL:1>A<EOR>\r\nxy\r\n z<CALL:1>B\r\n<MODE:2>CW\r\n", 29},
    {"behind_a_record_on_its_line", "<EOH>\n<CALL:1>A<EOR>  <CALL:1>B<EOR> <MODE", 37},
    {"open_marker_at_the_end", "<EOH>\n<CALL:1>A<EOR>\n<EO", 21},
    // A LoTW report ends with a marker of its own: no record begun.
    {"end_marker", "<EOH>\r\n<CALL:1>A<EOR>\r\n\r\n<APP_LoTW_EOF>\r\n", std::nullopt},
    {"record_behind_an_end_marker", "<EOH>\r\n<CALL:1>A<EOR>\r\n<EOF>\r\n<CALL:1>B", 23},
};

class FindsUnfinishedRecord : public testing::TestWithParam<UnfinishedCase> {};

TEST_P(FindsUnfinishedRecord, InBlocksOfEverySize) {
    const std::string input(GetParam().input);
    for (std::size_t blockSize = 1; blockSize <= input.size() + 1; ++blockSize) {
        MemoryInputFile file(input);
        LineReader reader(file, blockSize);
        const auto behindHeader = scanHeader(reader);
        ASSERT_TRUE(behindHeader.has_value());
        reader.seek(*behindHeader);
        RecordSplitter splitter;
        while (!reader.atEnd()) {
            const LinePiece piece = reader.next();
            splitter.feed(piece.text, piece.endsLine, piece.offset);
            while (splitter.next()) {
            }
        }
        splitter.endInput();
        while (splitter.next()) {
        }
        EXPECT_EQ(splitter.unfinishedRecord(), GetParam().from) << "block size " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(RecordSplitter, FindsUnfinishedRecord, testing::ValuesIn(kUnfinishedCases),
                         testing_support::rowName);

} // namespace
} // namespace adif2trovak
