/*
 * Searches 8-bit text for a needle, with a-z and A-Z compared as equal, either forward from a
 * start or backward from the end. Both searches compare through matchesUpper, which upper-cases
 * only the haystack side, so every needle must already be upper-case.
 */
#include "io/text/ascii.hpp"

#include <cstring>

namespace adif2trovak {

namespace {

// `upperNeedle` against as many characters at `text`; the needle is upper-case already.
bool matchesUpper(const char* text, std::string_view upperNeedle) {
    // Reads upperNeedle.size() bytes at text; each caller checks first that that many remain.
    for (std::size_t i = 0; i < upperNeedle.size(); ++i) {
        if (upperAscii(text[i]) != upperNeedle[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string upperCopy(std::string_view text) {
    std::string copy(text);
    upperInPlace(copy);
    return copy;
}

std::size_t findNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (needle.empty()) {
        // An empty needle matches at from itself, as long as from is not past the end.
        return from <= haystack.size() ? from : std::string_view::npos;
    }
    if (haystack.size() < needle.size()) {
        return std::string_view::npos;
    }
    const char first = needle.front();
    const char firstLower = lowerAscii(first);
    // The last place a match can begin: with a 10-byte haystack and a 3-byte needle it is 7, so
    // memchr only scans bytes that could start one.
    const std::size_t lastStart = haystack.size() - needle.size();
    std::size_t pos = from;
    while (pos <= lastStart) {
        // Jump to the next candidate start with memchr, for either letter case of the first byte.
        const char* base = haystack.data() + pos;
        const std::size_t span = lastStart - pos + 1;
        const void* a = std::memchr(base, first, span);
        const void* b = first == firstLower ? nullptr : std::memchr(base, firstLower, span);
        const char* hit = static_cast<const char*>(a);
        if (b != nullptr && (hit == nullptr || static_cast<const char*>(b) < hit)) {
            hit = static_cast<const char*>(b);
        }
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        pos = static_cast<std::size_t>(hit - haystack.data());
        // memchr has already matched the first byte, so only the rest is compared.
        if (matchesUpper(hit + 1, needle.substr(1))) {
            return pos;
        }
        ++pos;
    }
    return std::string_view::npos;
}

std::size_t rfindNoCase(std::string_view haystack, std::string_view needle) {
    if (haystack.size() < needle.size()) {
        return std::string_view::npos;
    }
    // Counts down from size - needle.size() to 0; with an empty needle the first try matches, and
    // the result is haystack.size().
    for (std::size_t pos = haystack.size() - needle.size() + 1; pos-- > 0;) {
        if (matchesUpper(haystack.data() + pos, needle)) {
            return pos;
        }
    }
    return std::string_view::npos;
}

} // namespace adif2trovak
