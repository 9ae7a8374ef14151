#pragma once

// Text helpers of the core. All text is 8-bit: one byte is one character, and bytes above 127
// are Windows-1252 wherever they must become a Linux file name or screen text.

#include "io/code_page.hpp"
#include "io/simd.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#if ADIF2TROVAK_SSE2
#include <emmintrin.h>
#endif

namespace adif2trovak {

/// Upper-cases one byte: a-z become A-Z, every other byte is returned unchanged.
constexpr char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

/// Upper-cases a-z to A-Z in each of the eight bytes of a word at once; other bytes stay.
constexpr std::uint64_t upperWord(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t seven = word & (0x7F * ones);
    const std::uint64_t atLeastA = seven + (0x80 - 'a') * ones;
    const std::uint64_t aboveZ = seven + (0x80 - 'z' - 1) * ones;
    const std::uint64_t lower = atLeastA & ~aboveZ & ~word & (0x80 * ones);
    return word - (lower >> 2);
}

#if ADIF2TROVAK_SSE2
/// The same for sixteen bytes at once, where the byte of `caseBits` is 0x20; where it is 0 the
/// byte stays. A choice made by masks, not by a branch, costs no misprediction when it changes
/// from one value to the next. a-z, moved to -128 to -103, are the only bytes below -102.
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

/// Copies `n` bytes from `from` to `to` in 8-byte words, upper-casing a-z to A-Z when `upper`
/// is true. A short value costs a few word moves where a library call costs dozens of
/// instructions; the conversion copies about ten values per record. Reads and writes touch
/// only the `n` bytes of each side (the last word overlaps the one before it); the two sides
/// are the same bytes or do not overlap.
inline void copyShort(char* to, const char* from, std::size_t n, bool upper) {
    const auto move = [&](std::size_t at, auto word) {
        std::memcpy(&word, from + at, sizeof word);
        if (upper) {
            word = static_cast<decltype(word)>(upperWord(word));
        }
        std::memcpy(to + at, &word, sizeof word);
    };
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 < n; at += 8) {
            move(at, std::uint64_t{});
        }
        move(n - 8, std::uint64_t{});
    } else if (n >= 4) {
        move(0, std::uint32_t{});
        move(n - 4, std::uint32_t{});
    } else {
        for (std::size_t at = 0; at < n; ++at) {
            to[at] = upper ? upperAscii(from[at]) : from[at];
        }
    }
}

/// Upper-cases a-z to A-Z in place; every other byte stays.
inline void upperInPlace(std::string& text) {
    copyShort(text.data(), text.data(), text.size(), true);
}

/// Copy of `text` with a-z upper-cased.
std::string upperCopy(std::string_view text);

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

/// Position (0-based) of the first occurrence of `needle` in `haystack` at or after `from`,
/// comparing a-z and A-Z as equal; npos when absent. `needle` must be upper-case ASCII.
std::size_t findNoCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);

/// Position (0-based) of the last occurrence of `needle`, comparing a-z and A-Z as equal;
/// npos when absent. `needle` must be upper-case ASCII.
std::size_t rfindNoCase(std::string_view haystack, std::string_view needle);

} // namespace adif2trovak
