#pragma once

// Text helpers of the records' values. All text is 8-bit: one byte is one character, and bytes
// above 127 are Windows-1252 wherever they must become a Linux file name or screen text. The
// ASCII letter case of such text (io/text/ascii.hpp) and its code pages (io/text/code_page.hpp)
// come with this header.

#include "io/text/ascii.hpp"
#include "io/text/code_page.hpp"

#include <string_view>

namespace adif2trovak {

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
