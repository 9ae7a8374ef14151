#pragma once

// Text of the command line's messages and summaries made safe for where it goes: a terminal, a
// tab-separated line, a JSON string. File names and calls are bytes that anyone may have
// chosen; none of them can steer a terminal or break a line of the summary.

#include <filesystem>
#include <string>
#include <string_view>

namespace adif2trovak {

/// The length of the printable UTF-8 character at the start of `text`; 0 when it starts with a
/// control character (C0, DEL, C1) or with bytes that are not a well-formed character.
std::size_t printableCharacter(std::string_view text);

/// Text for the screen: every byte that is not part of a printable UTF-8 character (control
/// characters C0, DEL and C1, and bytes that are not UTF-8 at all, such as a raw 0x9B, which
/// some terminals take for the start of a control sequence) is shown as \xNN. A C1 character
/// is shown by its code (\x9b for U+009B); other characters go out as they are.
std::string printable(std::string_view text);

/// A file name as the messages show it: quoted, so spaces and an empty name show.
std::string quoted(const std::filesystem::path& file);

/// 8-bit text of the run (a call, a bucket character) for the screen.
std::string screenText(std::string_view text);

/// A field of a tab-separated line: a backslash is doubled, and every byte that is not part of
/// a printable UTF-8 character (a tab and a line end among them) is shown as \xNN, so that the
/// field holds no tab or line end and reads back unambiguously.
std::string tsvField(std::string_view text);

/// `text` as a JSON string, quotes included. Printable UTF-8 goes as it is; control characters
/// (C0, DEL, C1) are \u escapes; a byte that is not UTF-8 at all (a file name in another
/// encoding) is \udcNN, the lone surrogate that tools such as Python's surrogateescape map back
/// to that byte.
std::string jsonString(std::string_view text);

} // namespace adif2trovak
