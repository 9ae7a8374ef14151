#include "win32/ansi_text.hpp"

#include "window/form1_design.hpp"

#include <windows.h>

namespace adif2trovak {

std::wstring ansiToWide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string wideToAnsi(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // No best fit: a character outside the code page must not turn into a look-alike that names
    // another file.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr,
                                           0, "?", nullptr);
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, ansi.data(), length, "?",
                        nullptr);
    return ansi;
}

wchar_t upperTypedAnsi(wchar_t typed) {
    if (typed < L' ') {
        return typed;
    }
    if (IS_HIGH_SURROGATE(typed)) {
        return 0;
    }
    if (IS_LOW_SURROGATE(typed)) {
        return L'?';
    }
    char bytes[2] = {};
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &typed, 1, bytes, 2,
                                           nullptr, &usedDefault);
    if (length != 1 || usedDefault) {
        // A double-byte character stays as typed; one the code page lacks is what it would store.
        return (length == 2 && !usedDefault) ? typed : L'?';
    }
    auto code = static_cast<unsigned char>(bytes[0]);
    if (GetACP() == 1252) {
        // The same table as every other window of the program.
        code = upperTypedWindows1252(code);
    } else {
        char upper = static_cast<char>(code);
        CharUpperBuffA(&upper, 1);
        code = static_cast<unsigned char>(upper);
    }
    const char byte = static_cast<char>(code);
    wchar_t received = typed;
    MultiByteToWideChar(CP_ACP, 0, &byte, 1, &received, 1);
    return received;
}

} // namespace adif2trovak
