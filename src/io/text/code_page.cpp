/*
 * Converts between Windows-1252 bytes and Unicode, one byte for each character, and between UTF-8
 * text and filesystem paths. Both directions of the code page use the same 32-entry table for 0x80
 * to 0x9F; every other byte equals its code point.
 */
#include "io/text/code_page.hpp"

#include "io/text/utf8.hpp"

#include <array>

namespace adif2trovak {

namespace {

// Windows-1252 0x80-0x9F; undefined bytes map to the code point of the same number.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char32_t windows1252CodePoint(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F) {
        return kHighControls[c - 0x80];
    }
    return c;
}

std::string windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Each byte becomes one to three UTF-8 bytes: 0x80 gives U+20AC, written as E2 82 AC, so
        // the reserve is only a lower bound.
        appendUtf8(out, windows1252CodePoint(static_cast<unsigned char>(c)));
    }
    return out;
}

std::optional<unsigned char> windows1252Byte(char32_t cp) {
    // Below 0x80, and from 0xA0 to 0xFF, a byte equals its code point; U+0080 to U+009F fall to
    // the table, where only U+0081, U+008D, U+008F, U+0090 and U+009D have a byte.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<unsigned char>(cp);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == cp) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::optional<std::string> utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character character = decodeUtf8(text.substr(i));
        // Stops at the first malformed or unmappable character and returns nothing, never part of
        // the text.
        if (character.length == 0) {
            return std::nullopt;
        }
        i += character.length;
        const auto byte = windows1252Byte(character.codePoint);
        if (!byte) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*byte));
    }
    return out;
}

std::filesystem::path utf8Path(std::string_view utf8) {
    // A path made of char8_t is UTF-8 on every platform; one made of char is not on Windows.
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string pathUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

} // namespace adif2trovak
