#include "io/line_reader.hpp"

#include "io/processor.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if ADIF2TROVAK_AVX2_CODE
#include <immintrin.h>
#endif

namespace adif2trovak {

namespace {

// Line ends are looked for 64 bytes at a time; a block has that many bytes more than it reads
// into, so the window at its end is loaded whole.
constexpr std::size_t kWindowBytes = 64;

// Bit k: byte k of the 64 at `at` is a CR or an LF.
std::uint64_t lineEndsIn(const char* at) {
    std::uint64_t ends = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (std::size_t i = 0; i < kWindowBytes; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
        const auto bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf))));
        ends |= std::uint64_t{bits} << i;
    }
#else
    for (std::size_t k = 0; k < kWindowBytes; ++k) {
        if (at[k] == '\r' || at[k] == '\n') {
            ends |= std::uint64_t{1} << k;
        }
    }
#endif
    return ends;
}

#if ADIF2TROVAK_AVX2_CODE
// The same in two steps of 32 bytes, where the processor has AVX2.
[[gnu::target("avx2")]] std::uint64_t lineEndsInAvx2(const char* at) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const auto lowEnds = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(low, lf))));
    const auto highEnds = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(high, cr), _mm256_cmpeq_epi8(high, lf))));
    return lowEnds | (std::uint64_t{highEnds} << 32);
}
#endif

// A block of `bytes` to read into, with the room of one window behind it.
std::shared_ptr<char[]> newBlock(std::size_t bytes) {
    return std::shared_ptr<char[]>(new char[bytes + kWindowBytes]);
}

} // namespace

LineReader::LineReader(InputFile& input, std::size_t blockSize)
    : m_input(input), m_block(newBlock(blockSize)), m_blockSize(blockSize), m_end(input.size()),
      m_avx2(processorHasAvx2()) {}

void LineReader::takeFreeBlock() {
    if (m_block.use_count() == 1) {
        return;
    }
    m_keptBlocks.push_back(std::move(m_block));
    for (auto it = m_keptBlocks.begin(); it != m_keptBlocks.end(); ++it) {
        if (it->use_count() == 1) {
            m_block = std::move(*it);
            m_keptBlocks.erase(it);
            return;
        }
    }
    m_block = newBlock(m_blockSize);
}

bool LineReader::fill() {
    if (m_pos < m_len) {
        return true;
    }
    m_blockOffset += m_len;
    m_pos = 0;
    m_len = 0;
    m_window = kNoWindow;
    if (m_blockOffset >= m_end) {
        // What was appended after the open is not part of this input.
        return false;
    }
    takeFreeBlock();
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_blockSize, m_end - m_blockOffset));
    const std::ptrdiff_t n = m_input.read(m_block.get(), wanted);
    if (n < 0) {
        throw FileFailure("cannot read the ADIF file", {}, errno);
    }
    if (n == 0) {
        throw FileFailure("the ADIF file became shorter while it was read");
    }
    m_len = static_cast<std::size_t>(n);
    // The last window loads bytes behind those read: zeros, no line end.
    std::memset(m_block.get() + m_len, 0, kWindowBytes);
    return true;
}

bool LineReader::atEndOfBlock() {
    for (;;) {
        if (!fill()) {
            return true;
        }
        if (m_skipLf) {
            m_skipLf = false;
            if (m_block[m_pos] == '\n') {
                ++m_pos;
                continue;
            }
        }
        return false;
    }
}

void LineReader::loadWindow(std::size_t window) {
    m_window = window;
#if ADIF2TROVAK_AVX2_CODE
    m_windowEnds =
        m_avx2 ? lineEndsInAvx2(m_block.get() + window) : lineEndsIn(m_block.get() + window);
#else
    m_windowEnds = lineEndsIn(m_block.get() + window);
#endif
}

std::size_t LineReader::findLineEnd() {
    // The window's line ends are found once; each line end in it then costs one count of zero
    // bits, so a block of short lines is looked at once, 64 bytes at a time.
    std::size_t window = m_pos & ~(kWindowBytes - 1);
    if (window != m_window) {
        loadWindow(window);
    }
    std::uint64_t ends = m_windowEnds & (~std::uint64_t{0} << (m_pos - window));
    while (ends == 0) {
        window += kWindowBytes;
        if (window >= m_len) {
            return m_len;
        }
        loadWindow(window);
        ends = m_windowEnds;
    }
    return window + static_cast<std::size_t>(std::countr_zero(ends));
}

LinePiece LineReader::next() {
    if (atEnd()) {
        return {};
    }
    const std::size_t end = findLineEnd();
    LinePiece piece;
    piece.offset = m_blockOffset + m_pos;
    piece.text = std::string_view(m_block.get() + m_pos, end - m_pos);
    if (end == m_len) {
        m_pos = m_len;
        return piece;
    }
    piece.endsLine = true;
    m_pos = end + 1;
    if (m_block[end] == '\r') {
        // CR LF is one line end; an LF at the start of the next block still belongs to it.
        if (m_pos == m_len) {
            m_skipLf = true;
        } else if (m_block[m_pos] == '\n') {
            ++m_pos;
        }
    }
    return piece;
}

void LineReader::seek(std::uint64_t offset) {
    if (!m_input.seek(offset)) {
        throw FileFailure("cannot seek in the ADIF file", {}, errno);
    }
    m_blockOffset = offset;
    m_pos = 0;
    m_len = 0;
    m_window = kNoWindow;
    m_skipLf = false;
}

} // namespace adif2trovak
