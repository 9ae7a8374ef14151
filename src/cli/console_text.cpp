// UTF-8 messages to UTF-16 for the console.

#include "cli/console_text.hpp"

#include "io/text/utf8.hpp"

#include <windows.h>

namespace adif2trovak {

namespace {

// A line or more is handed on at once; a long text without line ends in parts of this size.
constexpr std::size_t kMaxPendingBytes = 8192;

// The length of the start of `text` that ends with a whole character: a last character whose
// bytes have not all come yet is left out.
std::size_t wholeLength(std::string_view text) {
    const std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(text[size - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: its lead lies further back
        }
        return utf8LengthOf(byte) > back ? size - back : size;
    }
    return size;
}

} // namespace

Utf16StreamBuf::Utf16StreamBuf(Write write) : m_write(std::move(write)) {}

Utf16StreamBuf::~Utf16StreamBuf() {
    // A character still cut short at the end never comes whole: it shows as U+FFFD.
    writeFirst(m_pending.size());
}

Utf16StreamBuf::int_type Utf16StreamBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char text = traits_type::to_char_type(c);
    return xsputn(&text, 1) == 1 ? c : traits_type::eof();
}

std::streamsize Utf16StreamBuf::xsputn(const char* text, std::streamsize count) {
    m_pending.append(text, static_cast<std::size_t>(count));
    const bool lineEnded = std::string_view(text, static_cast<std::size_t>(count)).find('\n') !=
                           std::string_view::npos;
    if ((lineEnded || m_pending.size() >= kMaxPendingBytes) && !writeWhole()) {
        return 0;
    }
    return count;
}

int Utf16StreamBuf::sync() {
    return writeWhole() ? 0 : -1;
}

bool Utf16StreamBuf::writeWhole() {
    return writeFirst(wholeLength(m_pending));
}

bool Utf16StreamBuf::writeFirst(std::size_t length) {
    if (length == 0) {
        return true;
    }
    // UTF-16 never takes more units than UTF-8 takes bytes.
    const int size = static_cast<int>(length);
    std::wstring wide(length, L'\0');
    wide.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, m_pending.data(), size, wide.data(), size)));
    m_pending.erase(0, length);
    return m_write(wide);
}

} // namespace adif2trovak
