#include "io/line_reader.hpp"
#include "memory_file.hpp"
#include "row_names.hpp"
#include "temp_app_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace adif2trovak {
namespace {

using testing_support::PrintTo;

using testing_support::MemoryInputFile;

// All lines of `file`, read in blocks of `blockSize` bytes, joined with "|".
std::string linesIn(InputFile& file, std::size_t blockSize, bool avx2 = processorHasAvx2()) {
    LineReader reader(file, blockSize, avx2);
    std::string out;
    bool first = true;
    while (!reader.atEnd()) {
        out += first ? "" : "|";
        first = false;
        LinePiece piece;
        do {
            piece = reader.next();
            out += piece.text;
        } while (!piece.endsLine && !reader.atEnd());
    }
    return out;
}

std::string linesOf(const std::string& bytes, std::size_t blockSize,
                    bool avx2 = processorHasAvx2()) {
    MemoryInputFile file(bytes);
    return linesIn(file, blockSize, avx2);
}

struct LinesCase {
    const char* name;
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

INSTANTIATE_TEST_SUITE_P(LineReader, LineReading, testing::ValuesIn(kLinesCases),
                         testing_support::rowName);

// Lines as the rules read them: split at CR LF, CR or LF, one character at a time.
std::string plainLines(std::string_view bytes) {
    std::string out;
    std::string line;
    bool any = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        out += (any ? "|" : "") + line;
        any = true;
        line.clear();
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
        }
    }
    if (!line.empty()) {
        out += (any ? "|" : "") + line;
    }
    return out;
}

// Line ends are found for spans of eight 64-byte windows at a time: texts of many ends per
// window, of lines across windows, spans and blocks, of a CR at a block's end and its LF in the
// next block, of lines longer than a block, read in blocks of sizes around a window and a span,
// 16 and 32 bytes a step.
TEST(LineReader, ReadsLinesAsThePlainSplitSays) {
    std::mt19937 rng(64);
    for (int round = 0; round < 300; ++round) {
        // Few line ends in some texts, many in others.
        const std::size_t textPerEnd = 1 + rng() % 80;
        std::string bytes(rng() % 1300, 'x');
        for (char& c : bytes) {
            if (rng() % textPerEnd == 0) {
                c = "\r\n"[rng() % 2];
            }
        }
        for (const bool avx2 : {false, processorHasAvx2()}) {
            for (const std::size_t blockSize : {1u, 7u, 63u, 64u, 65u, 511u, 512u, 513u, 4096u}) {
                ASSERT_EQ(linesOf(bytes, blockSize, avx2), plainLines(bytes))
                    << "block size " << blockSize << ", round " << round << ", AVX2 " << avx2;
            }
        }
    }
}

// The usual blocks fill a huge page with the room of their last span: inputs that end at a
// block's end, just before and behind it, and one of several blocks.
TEST(LineReader, ReadsUsualBlocksWhole) {
    std::mt19937 rng(2);
    const std::size_t block = LineReader::kBlockBytes;
    for (const std::size_t size : {block - 1, block, block + 1, 2 * block + 100}) {
        std::string bytes(size, 'x');
        for (char& c : bytes) {
            if (rng() % 60 == 0) {
                c = "\r\n"[rng() % 2];
            }
        }
        // A line end as the last byte of a block, and one as the first byte of the next.
        bytes[std::min(size, block) - 1] = '\r';
        EXPECT_EQ(linesOf(bytes, block), plainLines(bytes)) << "size " << size;
    }
}

TEST(LineReader, CountsOnlyNonEmptyLinesOfAnEmptyFile) {
    MemoryInputFile file("");
    LineReader reader(file);
    EXPECT_TRUE(reader.atEnd());
}

TEST(LineReader, GivesOffsetsAndSeeks) {
    MemoryInputFile file("abc\r\ndef");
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
    std::uint64_t size() const override { return 10; }
    std::ptrdiff_t read(char*, std::size_t) override { return -1; }
    bool seek(std::uint64_t) override { return false; }
};

TEST(LineReader, ReadFailureThrows) {
    FailingInputFile file;
    LineReader reader(file);
    EXPECT_THROW(reader.atEnd(), FileFailure);
}

// A file whose size at open differs from what it holds when it is read: it grew or shrank
// meanwhile, or it is a special file that reports no size.
class ResizedInputFile : public MemoryInputFile {
public:
    ResizedInputFile(std::string bytes, std::uint64_t sizeAtOpen)
        : MemoryInputFile(std::move(bytes)), m_sizeAtOpen(sizeAtOpen) {}
    std::uint64_t size() const override { return m_sizeAtOpen; }

private:
    std::uint64_t m_sizeAtOpen;
};

struct ResizedCase {
    const char* name;
    std::string_view bytes; // what the file holds when it is read
    std::uint64_t sizeAtOpen;
    std::string_view lines; // "!" when the read must fail
};

constexpr ResizedCase kResizedCases[] = {
    {"grew_after_open_is_read_to_its_old_end", "ab\r\ncd\r\nef\r\n", 6, "ab|cd"},
    {"grew_inside_a_line", "ab\r\ncdef", 5, "ab|c"},
    {"reports_no_size_reads_as_empty", "ab\r\ncd\r\n", 0, ""},
    {"shrank_after_open_fails", "ab\r\n", 8, "!"},
    {"emptied_after_open_fails", "", 3, "!"},
};

class ResizedInput : public testing::TestWithParam<ResizedCase> {};

TEST_P(ResizedInput, IsReadAsItWasWhenOpened) {
    for (const std::size_t blockSize : {1u, 3u, 4096u}) {
        ResizedInputFile file(std::string(GetParam().bytes), GetParam().sizeAtOpen);
        std::string out;
        try {
            out = linesIn(file, blockSize);
        } catch (const FileFailure&) {
            out = "!";
        }
        EXPECT_EQ(out, GetParam().lines) << "block size " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(LineReader, ResizedInput, testing::ValuesIn(kResizedCases),
                         testing_support::rowName);

// Text that is used where it lies: a block of which a copy is kept is never read over, and
// the reader reads on into a block that nobody keeps any more.
TEST(LineReader, NeverReadsOverAKeptBlock) {
    MemoryInputFile file("aaaa\nbbbb\ncccc\ndddd\neeee\n");
    LineReader reader(file, 5);
    std::vector<std::pair<std::shared_ptr<char[]>, std::string_view>> kept;
    std::string lines;
    while (!reader.atEnd()) {
        const LinePiece piece = reader.next();
        ASSERT_TRUE(reader.holds(piece.text));
        lines += piece.text;
        if (piece.text == "aaaa" || piece.text == "cccc") {
            kept.emplace_back(reader.block(), piece.text);
        }
        EXPECT_FALSE(reader.holds(std::string_view(lines)));
    }
    EXPECT_EQ(lines, "aaaabbbbccccddddeeee");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(kept[0].first, kept[1].first);
    EXPECT_EQ(kept[0].second, "aaaa");
    EXPECT_EQ(kept[1].second, "cccc");
}

// A block given back is read into again: a long input needs no more blocks than are kept.
TEST(LineReader, ReusesABlockNobodyKeeps) {
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        bytes += "line\n";
    }
    MemoryInputFile file(bytes);
    LineReader reader(file, 5);
    std::vector<const char*> blocks;
    std::shared_ptr<char[]> keptOne;
    while (!reader.atEnd()) {
        reader.next();
        keptOne = reader.block(); // the block before is given back
        if (std::find(blocks.begin(), blocks.end(), keptOne.get()) == blocks.end()) {
            blocks.push_back(keptOne.get());
        }
    }
    EXPECT_LE(blocks.size(), 3u);
}

#if !defined(_WIN32)
// A log beyond 4 GB: its size and the offsets of its lines take 64 bits on every system, a
// 32-bit one too, whose file offsets are 32 bits unless the build asks for large files. The
// file is sparse, one line written past 4 GB behind a hole that takes no room on the disk.
TEST(LineReader, ReadsALineBeyondFourGigabytes) {
    const testing_support::TempAppFolder folder;
    const auto path = folder.path() / "big.adi";
    constexpr std::uint64_t kAt = (std::uint64_t{1} << 32) + 3;
    constexpr std::string_view kLine = "<CALL:6>QQ7ZZZ<EOR>";
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(kAt));
        out << kLine << "\r\n";
        ASSERT_TRUE(out.good());
    }
    const std::unique_ptr<InputFile> file = realFileSystem().openRead(path);
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    EXPECT_EQ(file->size(), kAt + kLine.size() + 2);
    LineReader reader(*file, 4096);
    reader.seek(kAt);
    ASSERT_FALSE(reader.atEnd());
    const LinePiece piece = reader.next();
    EXPECT_EQ(piece.text, kLine);
    EXPECT_TRUE(piece.endsLine);
    EXPECT_EQ(piece.offset, kAt);
    EXPECT_TRUE(reader.atEnd());
}
#endif

} // namespace
} // namespace adif2trovak
