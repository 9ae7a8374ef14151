#pragma once

// UTF-8, read and written: the one decoder of the program, used wherever UTF-8 text (messages,
// file names, arguments) is taken apart.

#include <cstddef>
#include <string>
#include <string_view>

namespace adif2trovak {

/// One character decoded from the start of a UTF-8 text.
struct Utf8Character {
    char32_t codePoint = 0;
    std::size_t length = 0; // its bytes; 0 when the text starts with no well-formed character
};

/// Decodes the character at the start of `text`. Well-formed only: an overlong form, a
/// surrogate, a code point above U+10FFFF, a stray continuation byte or a character cut short
/// by the end of `text` gives length 0.
Utf8Character decodeUtf8(std::string_view text);

/// The length of the character that the byte `lead` begins, by its form alone: 1 for ASCII and
/// for a byte that begins no character (a continuation byte), else 2 to 4.
std::size_t utf8LengthOf(unsigned char lead);

/// Appends the UTF-8 form of `codePoint` to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace adif2trovak
