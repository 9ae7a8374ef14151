#pragma once

// Reads an input file line by line in large blocks, handing out each line's text in pieces so
// that a line of any length needs no more memory than one block.

#include "io/platform/file_system.hpp"
#include "io/platform/memory.hpp"
#include "io/platform/processor.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace adif2trovak {

/// A piece of one line: its text (no line-end characters) and whether the line ends with it.
/// A piece with `endsLine` false is followed by more of the same line, or by the end of the
/// input (then `atEnd()` is true).
struct LinePiece {
    std::string_view text;
    bool endsLine = false;
    std::uint64_t offset = 0; // byte offset of the piece's first character in the input
};

/// Lines end at CR, LF or CR LF; the end characters belong to no line. A line end at the very
/// end of the input makes no further, empty line. The input ends at the size it had when it was
/// opened: bytes added later are not read, and a file that turns out shorter than that size is
/// a read failure. Read failures throw FileFailure.
class LineReader {
public:
    /// Line ends are found for this many 64-byte windows in one go.
    static constexpr std::size_t kSpanWindows = 8;
    /// A block has room for one such span behind the bytes read into it.
    static constexpr std::size_t kSpanBytes = kSpanWindows * 64;
    /// The usual block: with its span's room it fills one huge page.
    static constexpr std::size_t kBlockBytes = kHugePageBytes - kSpanBytes;

    /// Reads `input` in blocks of `blockSize` bytes (fewer when the whole input is smaller).
    /// Line ends are looked for 32 bytes a step with `avx2` (which only a processor that has
    /// AVX2 may be given), else 16.
    explicit LineReader(InputFile& input, std::size_t blockSize = kBlockBytes,
                        bool avx2 = processorHasAvx2());

    /// True once no character is left to read.
    bool atEnd() { return (m_pos >= m_len || m_skipLf) && atEndOfBlock(); }
    /// The next piece of the current line; call only when `atEnd()` is false. The text stays
    /// valid until the next call of `next`, `atEnd` or `seek`, or, for as long as a copy of
    /// `block()` is kept, as long as that copy.
    LinePiece next();
    /// The block that the pieces since the last read lie in. A reader never reads over a block
    /// of which a copy is kept elsewhere: it reads on into another, so that text can be used
    /// where it lies instead of being copied.
    const std::shared_ptr<char[]>& block() const { return m_block; }
    /// True when `text` lies in `block()`.
    bool holds(std::string_view text) const {
        const auto begin = reinterpret_cast<std::uintptr_t>(m_block.get());
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        return at >= begin && at + text.size() <= begin + m_len;
    }
    /// Continues reading at byte `offset` of the input, as at the start of a line.
    void seek(std::uint64_t offset);
    /// From now on each block read looks at `stopRequest` first, and throws StopRequested once
    /// it holds a signal: a stop is heard within the work of one block, whatever the lines hold.
    void stopOn(const std::atomic<int>& stopRequest) { m_stopRequest = &stopRequest; }

private:
    bool atEndOfBlock();
    bool fill();
    // The position of the first line end (CR or LF) at or after m_pos in the block, or m_len.
    std::size_t findLineEnd();
    // Finds the line ends of the span at `span` in the block.
    void loadSpan(std::size_t span);
    // Makes m_block a block that nobody else keeps: a kept one is set aside until it is free.
    void takeFreeBlock();

    InputFile& m_input;
    std::shared_ptr<char[]> m_block;
    std::vector<std::shared_ptr<char[]>> m_keptBlocks; // set aside while kept elsewhere
    std::size_t m_blockSize;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    std::uint64_t m_end;             // the input's size at open: its end
    std::uint64_t m_blockOffset = 0; // input offset of m_block[0]
    bool m_skipLf = false;           // the last line ended in CR: a following LF belongs to it
    // The line ends of a span of the block, found at once and kept while the lines in it are
    // handed out: bit k of word w stands for the block's byte m_span + 64 w + k.
    static constexpr std::size_t kNoSpan = ~std::size_t{0};
    std::size_t m_span = kNoSpan;
    std::array<std::uint64_t, kSpanWindows> m_spanEnds{};
    bool m_avx2; // the spans are looked at with AVX2
    const std::atomic<int>* m_stopRequest = nullptr;
};

} // namespace adif2trovak
