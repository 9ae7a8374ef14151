#pragma once

// 8-bit text and the names the file system and the screen know it by. One byte is one
// character; a byte above 127 is Windows-1252 on Linux and the system's ANSI code page on
// Windows (1252 on Western systems) wherever it must become a file name or screen text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace adif2trovak {

/// The Unicode code point that Windows-1252 gives the byte `c`. The five bytes the code page
/// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the code point of the same number,
/// as Windows maps them.
char32_t windows1252CodePoint(unsigned char c);

/// Windows-1252 bytes to UTF-8 text (for file names and screen text).
std::string windows1252ToUtf8(std::string_view text);

/// The Windows-1252 byte for a Unicode code point, or nothing when the code page has none.
std::optional<unsigned char> windows1252Byte(char32_t codePoint);

/// UTF-8 text to Windows-1252 bytes; nothing when `text` is not valid UTF-8 or holds a
/// character that Windows-1252 cannot represent.
std::optional<std::string> utf8ToWindows1252(std::string_view text);

/// 8-bit text as UTF-8, as the system shows it in file names and on the screen: through the
/// system's ANSI code page on Windows, as Windows-1252 elsewhere. A byte the code page leaves
/// undefined stands for the code point of the same number.
std::string systemTextToUtf8(std::string_view text);

/// The path that UTF-8 text names, without loss on every platform (on Windows the wide name).
std::filesystem::path utf8Path(std::string_view utf8);

/// The UTF-8 text of a path, without loss on every platform.
std::string pathUtf8(const std::filesystem::path& path);

} // namespace adif2trovak
