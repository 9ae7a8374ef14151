#pragma once

// Text for a console window of Windows: the program's messages are UTF-8, which a console
// shows rightly only when they reach it as UTF-16 (WriteConsoleW); a pipe or a file takes the
// UTF-8 bytes as they are.

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace adif2trovak {

/// A stream buffer that takes UTF-8 text and hands it to `write` as UTF-16: a line at a time,
/// or whatever a flush finds, but never a character cut in two (its first bytes wait for the
/// rest). Bytes that are not UTF-8 become U+FFFD. `write` returns false when the text could
/// not be written; the stream then fails.
class Utf16StreamBuf : public std::streambuf {
public:
    using Write = std::function<bool(std::wstring_view)>;

    explicit Utf16StreamBuf(Write write);
    ~Utf16StreamBuf() override;
    Utf16StreamBuf(const Utf16StreamBuf&) = delete;
    Utf16StreamBuf& operator=(const Utf16StreamBuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Hands on the whole characters of m_pending; false when `write` failed.
    bool writeWhole();
    // Hands on the first `length` bytes of m_pending; false when `write` failed.
    bool writeFirst(std::size_t length);

    Write m_write;
    std::string m_pending;
};

} // namespace adif2trovak
