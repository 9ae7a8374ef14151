#pragma once

// Text helpers of the records' values. All text is 8-bit: one byte is one character, and bytes
// above 127 are Windows-1252 wherever they must become a Linux file name or screen text. The
// ASCII letter case of such text (io/ascii.hpp) and its code pages (io/code_page.hpp) come with
// this header.

#include "io/ascii.hpp"
#include "io/code_page.hpp"
#include "io/simd.hpp"

#include <string_view>
#if ADIF2TROVAK_SSE2
#include <emmintrin.h>
#endif

namespace adif2trovak {

#if ADIF2TROVAK_SSE2
/// Upper-cases a-z to A-Z in each of sixteen bytes at once where the byte of `caseBits` is
/// 0x20; where it is 0 the byte stays. A choice made by masks, not by a branch, costs no
/// misprediction when it changes from one value to the next. a-z, moved to -128 to -103, are the
/// only bytes below -102.
inline __m128i upperBytesWhere(__m128i bytes, __m128i caseBits) {
    const __m128i lower =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                       _mm_set1_epi8(-128 + 26));
    return _mm_sub_epi8(bytes, _mm_and_si128(lower, caseBits));
}

/// Upper-cases a-z to A-Z in each of sixteen bytes at once; other bytes stay.
inline __m128i upperBytes(__m128i bytes) {
    return upperBytesWhere(bytes, _mm_set1_epi8(0x20));
}
#endif

/// `text` without the space characters at both ends (only ' ', never tabs or other bytes).
inline std::string_view trimSpaces(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ') {
        ++first;
    }
    std::size_t end = text.size();
    while (end > first && text[end - 1] == ' ') {
        --end;
    }
    return text.substr(first, end - first);
}

} // namespace adif2trovak
