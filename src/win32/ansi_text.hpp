#pragma once

// The window's text and the core's 8-bit text: the core's bytes are in the system's ANSI code
// page (1252 on Western systems), the window's controls hold UTF-16.

#include <string>
#include <string_view>

namespace adif2trovak {

/// 8-bit text in the ANSI code page as UTF-16 for the screen. Never fails: a byte that the code
/// page leaves undefined becomes the character of the same number.
std::wstring ansiToWide(std::string_view text);

/// Screen text as 8-bit text in the ANSI code page; a character that the code page cannot
/// represent becomes '?' (no look-alike is substituted).
std::string wideToAnsi(std::wstring_view text);

/// The key conversion of the file-name box for a typed UTF-16 unit: its character in the ANSI
/// code page ('?' when the code page has none) upper-cased by the code page's rules. Control
/// characters below 32 pass unchanged, as does a character that takes two bytes in a code page
/// of double-byte characters. A high surrogate gives 0 (nothing to type); the low surrogate that
/// follows it gives '?'.
wchar_t upperTypedAnsi(wchar_t typed);

} // namespace adif2trovak
