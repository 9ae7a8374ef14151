#include "io/line_reader.hpp"

#include "io/platform/stop_signals.hpp"
#include "io/vector/bytes16.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#if ADIF2TROVAK_AVX2
#include <immintrin.h>
#endif

namespace adif2trovak {

namespace {

// Line ends are looked for in spans of eight windows of 64 bytes, one bit a byte. A block has
// one span of room behind it, so the span at its end is loaded whole.
constexpr std::size_t kWindowBytes = 64;
constexpr std::size_t kSpanBytes = LineReader::kSpanBytes;
static_assert(kSpanBytes == LineReader::kSpanWindows * kWindowBytes);

// Word w of `ends`, bit k: byte 64 w + k of the span at `at` is a CR or an LF.
void findLineEnds(const char* at, std::uint64_t* ends) {
    for (std::size_t w = 0; w < LineReader::kSpanWindows; ++w, at += kWindowBytes) {
        std::uint64_t bits = 0;
#if ADIF2TROVAK_BYTES16
        using namespace bytes16;
        const auto lineEnds = [](const char* chunk) {
            const Bytes16 bytes = load(chunk);
            return either(equal(bytes, splat('\r')), equal(bytes, splat('\n')));
        };
        bits = mask(lineEnds(at), lineEnds(at + 16), lineEnds(at + 32), lineEnds(at + 48));
#else
        for (std::size_t k = 0; k < kWindowBytes; ++k) {
            if (at[k] == '\r' || at[k] == '\n') {
                bits |= std::uint64_t{1} << k;
            }
        }
#endif
        ends[w] = bits;
    }
}

#if ADIF2TROVAK_AVX2
// The same, 32 bytes a step, where the processor has AVX2.
[[gnu::target("avx2")]] void findLineEndsAvx2(const char* at, std::uint64_t* ends) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    for (std::size_t w = 0; w < LineReader::kSpanWindows; ++w, at += kWindowBytes) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        const auto lowEnds = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(low, lf))));
        const auto highEnds = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(high, cr), _mm256_cmpeq_epi8(high, lf))));
        ends[w] = lowEnds | (std::uint64_t{highEnds} << 32);
    }
}
#endif

// A block of `bytes` to read into, with the room of one span behind it.
std::shared_ptr<char[]> newBlock(std::size_t bytes) {
    return allocateBuffer(bytes + kSpanBytes);
}

} // namespace

LineReader::LineReader(InputFile& input, std::size_t blockSize, bool avx2)
    : m_input(input),
      // A block larger than the input would only take memory.
      m_blockSize(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(input.size(), 1, std::max<std::size_t>(blockSize, 1)))),
      m_end(input.size()), m_avx2(avx2) {
    m_block = newBlock(m_blockSize);
}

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
    m_span = kNoSpan;
    if (m_blockOffset >= m_end) {
        // What was appended after the open is not part of this input.
        return false;
    }
    stopIfAsked(m_stopRequest);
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
    // The last span loads bytes behind those read: zeros, no line end.
    std::memset(m_block.get() + m_len, 0, kSpanBytes);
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

void LineReader::loadSpan(std::size_t span) {
    m_span = span;
#if ADIF2TROVAK_AVX2
    if (m_avx2) {
        findLineEndsAvx2(m_block.get() + span, m_spanEnds.data());
        return;
    }
#endif
    findLineEnds(m_block.get() + span, m_spanEnds.data());
}

// Called once a line: kept in the caller.
[[gnu::always_inline]] inline std::size_t LineReader::findLineEnd() {
    // The line ends of a span are found in one go; each line end in it then costs a count of
    // zero bits, and a window without one a test of its word.
    std::size_t span = m_pos & ~(kSpanBytes - 1);
    if (span != m_span) {
        loadSpan(span);
    }
    std::size_t window = (m_pos - span) / kWindowBytes;
    std::uint64_t ends = m_spanEnds[window] & (~std::uint64_t{0} << (m_pos % kWindowBytes));
    while (ends == 0) {
        if (++window == kSpanWindows) {
            span += kSpanBytes;
            if (span >= m_len) {
                return m_len;
            }
            loadSpan(span);
            window = 0;
        }
        ends = m_spanEnds[window];
    }
    return span + window * kWindowBytes + static_cast<std::size_t>(std::countr_zero(ends));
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
    m_span = kNoSpan;
    m_skipLf = false;
}

} // namespace adif2trovak
