#pragma once

// ASCII letter case for 8-bit text. Only a-z and A-Z have a case here: every other byte, those
// above 127 included, is left as it is, so no text is ever re-encoded by a change of case.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace adif2trovak {

/// Upper-cases one character: a-z become A-Z, every other character is returned unchanged.
/// For narrow (8-bit) and wide (UTF-16 file names on Windows) characters alike.
template <typename Char> constexpr Char upperAscii(Char c) {
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

/// Lower-cases one character: A-Z become a-z, every other character is returned unchanged.
template <typename Char> constexpr Char lowerAscii(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

namespace ascii_detail {
template <typename Char>
constexpr bool equalsNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) {
            return false;
        }
    }
    return true;
}
} // namespace ascii_detail

/// True when `a` and `b` are the same text with a-z and A-Z compared as equal.
constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
    return ascii_detail::equalsNoCase(a, b);
}
constexpr bool equalsNoCase(std::wstring_view a, std::wstring_view b) {
    return ascii_detail::equalsNoCase(a, b);
}

/// True when `text` ends with `suffix`, a-z and A-Z compared as equal (".TXT" for ".txt").
constexpr bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}
constexpr bool endsWithNoCase(std::wstring_view text, std::wstring_view suffix) {
    return text.size() >= suffix.size() &&
           equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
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

/// Position (0-based) of the first occurrence of `needle` in `haystack` at or after `from`,
/// comparing a-z and A-Z as equal; npos when absent. `needle` must be upper-case ASCII.
std::size_t findNoCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);

/// Position (0-based) of the last occurrence of `needle`, comparing a-z and A-Z as equal;
/// npos when absent. `needle` must be upper-case ASCII.
std::size_t rfindNoCase(std::string_view haystack, std::string_view needle);

} // namespace adif2trovak
