/*
 * Tests the line reader over an in-memory file: splitting at CR LF, at a lone CR and at a lone LF
 * for several block sizes, offsets and seeking, and a read that fails.
 */
#include "io/line_reader.hpp"
#include "memory_file.hpp"

#include <gtest/gtest.h>

namespace adif2trovak {
namespace {

using testing_support::MemoryInputFile;

// All lines of `bytes`, read in blocks of `blockSize` bytes, joined with "|".
std::string linesOf(const std::string& bytes, std::size_t blockSize) {
    MemoryInputFile file(bytes);
    LineReader reader(file, blockSize);
    std::string out;
    bool first = true;
    // An empty input gives "", and a final line end adds no empty last line, because atEnd is
    // already true right after it, as the "only_line_end" row expects.
    while (!reader.atEnd()) {
        out += first ? "" : "|";
        first = false;
        LinePiece piece;
        // A line longer than a block comes in several pieces, so pieces are joined until one ends
        // the line or the input ends; with block size 1, "ab" arrives as "a" then "b".
        do {
            piece = reader.next();
            out += piece.text;
        } while (!piece.endsLine && !reader.atEnd());
    }
    return out;
}

struct LinesCase {
    const char* name;
    // Makes gtest print a failing row by its name rather than by its raw bytes.
    friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
    std::string_view bytes;
    std::string_view lines;
};

constexpr LinesCase kLinesCases[] = {
    {"crlf", "ab\r\ncd\r\n", "ab|cd"},    {"lf_alone_ends_a_line", "ab\ncd\n", "ab|cd"},
    {"cr_alone", "ab\rcd", "ab|cd"},      {"no_end_at_end", "ab\r\ncd", "ab|cd"},
    {"empty_lines", "\r\n\r\nx", "||x"},  {"lf_then_cr_is_two_ends", "a\n\rb", "a||b"},
    {"only_line_end", "\r\n", ""},        {"nothing", "", ""},
    {"mixed", "a\r\nb\nc\rd", "a|b|c|d"},
};

class LineReading : public testing::TestWithParam<LinesCase> {};

TEST_P(LineReading, SplitsAtCrLfAndCrLf) {
    // Every block size, so line ends that straddle two blocks are read alike.
    for (const std::size_t blockSize : {1u, 2u, 3u, 5u, 4096u}) {
        EXPECT_EQ(linesOf(std::string(GetParam().bytes), blockSize), GetParam().lines)
            << "block size " << blockSize;
    }
}

// Each instance is named after its row's name, so names must be letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LineReader, LineReading, testing::ValuesIn(kLinesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineReader, CountsOnlyNonEmptyLinesOfAnEmptyFile) {
    MemoryInputFile file("");
    LineReader reader(file);
    EXPECT_TRUE(reader.atEnd());
}

TEST(LineReader, GivesOffsetsAndSeeks) {
    MemoryInputFile file("abc\r\ndef");
    // With 2-byte blocks the first piece "ab" is cut by the block, not by a line end; seek(6)
    // skips "abc\r\nd", so the next piece is "ef" at offset 6.
    LineReader reader(file, 2);
    LinePiece piece = reader.next();
    EXPECT_EQ(piece.text, "ab");
    EXPECT_EQ(piece.offset, 0u);
    reader.seek(6);
    piece = reader.next();
    EXPECT_EQ(piece.text, "ef");
    EXPECT_EQ(piece.offset, 6u);
    EXPECT_TRUE(reader.atEnd());
}

class FailingInputFile : public InputFile {
public:
    // Every read fails with -1, so atEnd, which must read to know, throws FileFailure.
    std::ptrdiff_t read(char*, std::size_t) override { return -1; }
    bool seek(std::uint64_t) override { return false; }
};

TEST(LineReader, ReadFailureThrows) {
    FailingInputFile file;
    LineReader reader(file);
    EXPECT_THROW(reader.atEnd(), FileFailure);
}

} // namespace
} // namespace adif2trovak
