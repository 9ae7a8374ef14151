#include "record/record_end.hpp"

#include "record/text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 is chosen at run time, where the processor has it; GCC and Clang compile it for x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ADIF2TROVAK_AVX2_SEARCH 1
#include <immintrin.h>
#else
#define ADIF2TROVAK_AVX2_SEARCH 0
#endif

static_assert(std::endian::native == std::endian::little, "the marker is read as a word");

namespace adif2trovak {

namespace {

constexpr std::string_view kRecordEnd = "<EOR>";
// "EOR>" as the four bytes behind "<", read from memory into the low half of a word.
constexpr std::uint64_t kRecordEndWord =
    'E' | ('O' << 8) | ('R' << 16) | (std::uint64_t{'>'} << 24);

// Position of the first "<" in text[pos, size), or size when there is none. Tags are a few
// bytes apart, so short steps come first; a long value is left to memchr.
inline std::size_t findOpen(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('<');
    for (int step = 0; step < 4 && pos + 16 <= text.size(); ++step, pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, open)));
        if (mask != 0) {
            return pos + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    if (pos >= text.size()) {
        return text.size();
    }
    const void* hit = std::memchr(text.data() + pos, '<', text.size() - pos);
    return hit == nullptr ? text.size()
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// True when the four characters at `p` are "EOR>" in any letter case.
inline bool closesRecordEnd(const char* p) {
    std::uint32_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return static_cast<std::uint32_t>(upperWord(word)) == kRecordEndWord;
}

constexpr std::size_t kNotFound = std::string_view::npos;

// The first of the candidates (bit k of `mask`: a "<" at `pos` + k followed by "E" or "e")
// that opens a whole "<EOR>"; kNotFound when none does.
inline std::size_t recordEndAmong(std::string_view text, std::size_t pos, std::uint32_t mask) {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t candidate = pos + static_cast<std::size_t>(std::countr_zero(mask));
        if (closesRecordEnd(text.data() + candidate + 1)) {
            return candidate;
        }
    }
    return kNotFound;
}

#if defined(__SSE2__)
// Sixteen places at a time, each "<" followed by "E" or "e" is a candidate; loads reach one
// byte beyond the sixteen, so the last few places are left to the caller. Returns the first
// "<EOR>", or kNotFound with `pos` where the search stopped.
std::size_t findRecordEndSse2(std::string_view text, std::size_t& pos) {
    const __m128i open = _mm_set1_epi8('<');
    const __m128i upperE = _mm_set1_epi8('E');
    const __m128i lowerE = _mm_set1_epi8('e');
    while (pos + 16 + kRecordEnd.size() <= text.size()) {
        const auto* at = reinterpret_cast<const __m128i*>(text.data() + pos);
        const __m128i here = _mm_loadu_si128(at);
        const __m128i next =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos + 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(here, open), _mm_or_si128(_mm_cmpeq_epi8(next, upperE),
                                                                   _mm_cmpeq_epi8(next, lowerE)))));
        if (const std::size_t found = recordEndAmong(text, pos, mask); found != kNotFound) {
            return found;
        }
        pos += 16;
    }
    return kNotFound;
}
#endif

#if ADIF2TROVAK_AVX2_SEARCH
// The same as findRecordEndSse2, thirty-two places at a time: the reading thread looks at
// every byte of the input, and on processors that have AVX2 this halves its steps.
[[gnu::target("avx2")]] std::size_t findRecordEndAvx2(std::string_view text, std::size_t& pos) {
    const __m256i open = _mm256_set1_epi8('<');
    const __m256i upperE = _mm256_set1_epi8('E');
    const __m256i lowerE = _mm256_set1_epi8('e');
    while (pos + 32 + kRecordEnd.size() <= text.size()) {
        const __m256i here =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + pos));
        const __m256i next =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + pos + 1));
        auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_cmpeq_epi8(here, open),
            _mm256_or_si256(_mm256_cmpeq_epi8(next, upperE), _mm256_cmpeq_epi8(next, lowerE)))));
        if (const std::size_t found = recordEndAmong(text, pos, mask); found != kNotFound) {
            return found;
        }
        pos += 32;
    }
    return kNotFound;
}
#endif

// The widest search the processor offers, found once.
const RecordEndSearch kWidestSearch = [] {
#if ADIF2TROVAK_AVX2_SEARCH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return RecordEndSearch::Avx2;
    }
#endif
#if defined(__SSE2__)
    return RecordEndSearch::Sse2;
#else
    return RecordEndSearch::Plain;
#endif
}();

} // namespace

bool supportsSearch(RecordEndSearch search) {
    return static_cast<int>(search) <= static_cast<int>(kWidestSearch);
}

ScanStop findRecordEnd(std::string_view text, std::size_t pos) {
    return findRecordEnd(text, pos, kWidestSearch);
}

ScanStop findRecordEnd(std::string_view text, std::size_t pos, RecordEndSearch search) {
#if ADIF2TROVAK_AVX2_SEARCH
    if (search == RecordEndSearch::Avx2) {
        if (const std::size_t found = findRecordEndAvx2(text, pos); found != kNotFound) {
            return {ScanStop::RecordEnd, found};
        }
    }
#endif
#if defined(__SSE2__)
    if (search != RecordEndSearch::Plain) {
        if (const std::size_t found = findRecordEndSse2(text, pos); found != kNotFound) {
            return {ScanStop::RecordEnd, found};
        }
    }
#endif
    // The last few places, or all of them: from one "<" to the next.
    for (;;) {
        const std::size_t open = findOpen(text, pos);
        const std::size_t available = text.size() - open;
        if (available >= kRecordEnd.size()) {
            if (closesRecordEnd(text.data() + open + 1)) {
                return {ScanStop::RecordEnd, open};
            }
        } else if (available == 0) {
            return {ScanStop::Nothing, open};
        } else {
            std::size_t k = 1;
            while (k < available && upperAscii(text[open + k]) == kRecordEnd[k]) {
                ++k;
            }
            if (k == available) {
                return {ScanStop::NeedMore, open};
            }
        }
        pos = open + 1;
    }
}

} // namespace adif2trovak
