/*
 * Builds the text of an output folder's manifest. manifestJson writes its fields in a fixed order,
 * gives the updated time in the form utcTimestamp produces, and escapes every string through
 * appendString. appendNumber zero-pads the date and clock parts.
 */
#include "output/manifest.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace adif2trovak {

namespace {
// Writes the decimal form of `number`, padded on the left with zeros up to `width` characters. For
// example, 7 with width 2 gives "07", and 2026 with width 2 stays "2026". The 24-character buffer
// holds any 64-bit value.
void appendNumber(std::string& to, std::int64_t number, int width = 0) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    const auto size = static_cast<int>(end - digits.data());
    to.append(static_cast<std::size_t>(std::max(width - size, 0)), '0');
    to.append(digits.data(), end);
}

// A JSON string: the UTF-8 bytes as they are, but for those JSON does not allow bare.
void appendString(std::string& to, std::string_view text) {
    to += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            to += '\\';
            to += c;
        } else if (byte < 0x20) {
            constexpr std::string_view kHex = "0123456789abcdef";
            to += "\\u00";
            to += kHex[byte >> 4];
            to += kHex[byte & 0xF];
        } else {
            to += c;
        }
    }
    to += '"';
}
} // namespace

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds down even before 1970, so the time since midnight always lies between 0 and
    // 23:59:59.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    std::string text;
    appendNumber(text, static_cast<int>(date.year()), 4);
    text += '-';
    appendNumber(text, static_cast<unsigned>(date.month()), 2);
    text += '-';
    appendNumber(text, static_cast<unsigned>(date.day()), 2);
    text += 'T';
    appendNumber(text, clock.hours().count(), 2);
    text += ':';
    appendNumber(text, clock.minutes().count(), 2);
    text += ':';
    appendNumber(text, clock.seconds().count(), 2);
    text += 'Z';
    return text;
}

std::string manifestJson(Layout layout, std::int64_t contacts,
                         std::chrono::system_clock::time_point updated,
                         std::vector<std::string> bucketNames) {
    // std::string compares characters as unsigned bytes. UTF-8 "Ä.txt" (first byte 0xC3) therefore
    // sorts after "S.txt".
    std::sort(bucketNames.begin(), bucketNames.end());
    std::string json = R"({"format":1,"layout":)";
    appendString(json, layout == Layout::Log1 ? "LOG1" : "LOG2");
    json += R"(,"contacts":)";
    appendNumber(json, contacts);
    json += R"(,"updated":)";
    appendString(json, utcTimestamp(updated));
    json += R"(,"buckets":[)";
    // Commas go only between names, so an empty list gives [].
    for (std::size_t i = 0; i < bucketNames.size(); ++i) {
        if (i != 0) {
            json += ',';
        }
        appendString(json, bucketNames[i]);
    }
    json += "]}\n";
    return json;
}

} // namespace adif2trovak
