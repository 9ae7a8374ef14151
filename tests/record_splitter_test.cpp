#include "memory_file.hpp"
#include "row_names.hpp"
#include "run/record_splitter.hpp"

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
        splitter.feed(transient, piece.endsLine);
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

} // namespace
} // namespace adif2trovak
