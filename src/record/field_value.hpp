#pragma once

// One value of the QSO record, held in the record itself.

#include "record/text.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace adif2trovak {

/// Copies `n` bytes from `from` to `to` in 8-byte words, upper-casing a-z to A-Z when `upper`
/// is true. A short value costs a few word moves where a library call costs dozens of
/// instructions; the conversion copies about ten values per record. Reads and writes touch
/// only the `n` bytes of each side (the last word overlaps the one before it); the two sides
/// are the same bytes or do not overlap.
inline void copyShort(char* to, const char* from, std::size_t n, bool upper) {
    const auto move = [&](std::size_t at, auto word) {
        std::memcpy(&word, from + at, sizeof word);
        if (upper) {
            word = static_cast<decltype(word)>(upperWord(word));
        }
        std::memcpy(to + at, &word, sizeof word);
    };
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 < n; at += 8) {
            move(at, std::uint64_t{});
        }
        move(n - 8, std::uint64_t{});
    } else if (n >= 4) {
        move(0, std::uint32_t{});
        move(n - 4, std::uint32_t{});
    } else {
        for (std::size_t at = 0; at < n; ++at) {
            to[at] = upper ? upperAscii(from[at]) : from[at];
        }
    }
}

/// A value of the QSO record: 8-bit text of at most kRoom bytes, stored in place. No entry of
/// the catalogue is wider than 80 characters, so every value the conversion makes fits; a
/// longer text is refused with std::length_error rather than cut.
class FieldValue {
public:
    static constexpr std::size_t kRoom = 96;

    FieldValue() = default;
    FieldValue(std::string_view text) { assign(text); }
    FieldValue& operator=(std::string_view text) {
        assign(text);
        return *this;
    }

    /// Replaces the value with `text`, which may be part of this value.
    void assign(std::string_view text) { copyIn(text, false); }
    /// Replaces the value with `text`, a-z upper-cased to A-Z.
    void assignUpper(std::string_view text) { copyIn(text, true); }
    void clear() { m_size = 0; }
    /// Cuts the value to `count` characters; a count beyond its size leaves it as it is.
    void shorten(std::size_t count) {
        if (count < m_size) {
            m_size = static_cast<std::uint8_t>(count);
        }
    }
    /// Removes up to `count` characters from `pos`, which must be at most the size.
    void erase(std::size_t pos, std::size_t count);
    /// Upper-cases a-z to A-Z in place.
    void upperInPlace() { copyShort(m_text.data(), m_text.data(), m_size, true); }
    /// Removes the space characters at both ends.
    void trimInPlace() {
        if (m_size != 0 && (m_text[0] == ' ' || m_text[m_size - 1u] == ' ')) {
            trimSpacesHere();
        }
    }

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    const char* data() const { return m_text.data(); }
    char operator[](std::size_t i) const { return m_text[i]; }
    char front() const { return m_text[0]; }
    char back() const { return m_text[m_size - 1u]; }
    std::string_view view() const { return {m_text.data(), m_size}; }
    operator std::string_view() const { return view(); }

    friend bool operator==(const FieldValue& value, std::string_view text) {
        return value.view() == text;
    }
    friend bool operator==(const FieldValue& a, const FieldValue& b) {
        return a.view() == b.view();
    }

private:
    void trimSpacesHere();
    void copyIn(std::string_view text, bool upper) {
        if (text.size() > kRoom) {
            throw std::length_error("a record value is longer than any entry allows");
        }
        if (text.data() >= m_text.data() && text.data() < m_text.data() + kRoom) {
            // Part of this value: moved within it, first byte first.
            std::memmove(m_text.data(), text.data(), text.size());
            if (upper) {
                copyShort(m_text.data(), m_text.data(), text.size(), true);
            }
        } else {
            copyShort(m_text.data(), text.data(), text.size(), upper);
        }
        m_size = static_cast<std::uint8_t>(text.size());
    }

    std::uint8_t m_size = 0;
    std::array<char, kRoom> m_text{};
};

} // namespace adif2trovak
