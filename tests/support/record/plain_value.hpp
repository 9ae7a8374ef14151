#pragma once

// The tag values of a record read as plainly as the rules are written: whole lines, one search
// per tag name in an upper-cased copy. Tests and fuzzers hold the extraction to it.

#include "record/qso_record.hpp"
#include "record/text.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace adif2trovak::plain {

/// The lines of the input: a line ends at CR, LF or CR LF; a line end at the very end makes
/// no further line.
inline std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

/// A length text is a whole number when it is decimal digits with spaces around them, at
/// most 2147483647.
inline bool readsAsLength(std::string_view text, std::size_t& length) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    std::string digits(text.substr(first, text.find_last_not_of(' ') - first + 1));
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647")) {
        return false;
    }
    length = std::stoul(digits);
    return true;
}

/// The value of catalogue entry `i` in a record text, step by step.
inline std::string value(std::string_view text, int i) {
    const CatalogueRow& row = kCatalogue[static_cast<std::size_t>(i - 1)];
    std::string tag = "<";
    tag += upperCopy(row.name);
    tag += ':';
    const std::size_t p = upperCopy(text).find(tag);
    std::string value;
    if (p != std::string::npos) {
        const std::size_t c1 = text.find(':', p + 1);
        const std::size_t g = text.find('>', c1 + 1);
        std::size_t length = 0;
        if (g != std::string_view::npos) {
            const std::size_t c2 = text.rfind(':', g);
            const std::string_view lengthText =
                c2 != c1 ? text.substr(c1 + 1, c2 - c1 - 1) : text.substr(c1 + 1, g - c1 - 1);
            if (readsAsLength(lengthText, length)) {
                value = text.substr(g + 1, std::min<std::size_t>(length, row.width));
            }
        }
    }
    value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
    value.erase(value.find_last_not_of(' ') + 1);
    if (i == entry::Comment && value.size() >= 2 && value[value.size() - 2] == '<') {
        value.resize(value.size() - 2);
    }
    return value;
}

} // namespace adif2trovak::plain
